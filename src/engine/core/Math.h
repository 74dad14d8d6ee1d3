#pragma once
// Vector maths shared by the engine and the game: GLM types plus the conversions between
// quaternions and Euler angles in degrees that scene files and behaviours speak.
#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace rs {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

inline constexpr float kRad2Deg = 57.29578f;
inline constexpr float kDeg2Rad = 0.017453292f;

/// Rotation from Euler angles in degrees, applied about z, then x, then y (the order scene
/// editors use for 2D figures: a turn about z, optionally mirrored by 180 degrees about y).
Quat QuatFromEuler(Vec3 degrees);
/// Euler angles in degrees, each in [0, 360), of a rotation; inverse of QuatFromEuler.
Vec3 EulerFromQuat(Quat q);
/// Squared length in single precision.
inline float SqrLength(Vec3 v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
/// Move `current` towards `target` by at most `maxStep`; lands exactly on the target when it is
/// within reach, so that exact arrival tests succeed on the next frame.
Vec3 MoveTowards(Vec3 current, Vec3 target, float maxStep);

} // namespace rs
