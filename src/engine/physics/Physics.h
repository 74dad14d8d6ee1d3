#pragma once
// The bridge between scene objects and Box2D, one concept a file: bodies (Rigidbody2D.h),
// colliders (Collider2D.h), joints (Joint2D.h), and the world's physics with its queries
// (PhysicsWorld.h). Behaviours include this header for all of them. Box2D appears only in the
// physics .cpp files. Units: metres, seconds, y up; angles in degrees.
//
// Contact events are buffered during the Box2D step and delivered after it (Box2D forbids world
// changes inside the step) to the behaviours of both objects: the collider's own object and,
// when different, the object of the body the collider belongs to.
#include "engine/physics/Collider2D.h"
#include "engine/physics/Joint2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody2D.h"
