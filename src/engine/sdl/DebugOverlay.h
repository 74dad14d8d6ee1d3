#pragma once
#include "engine/core/Math.h"

namespace rs {

class Renderer;
class World;

/// Draws the debug view's outlines and guides over the world's sprites, through the main camera;
/// the renderer calls it in a frame with its debug view on, inside the view's clip.
void DrawDebugOverlay(World& world, Renderer& renderer);

} // namespace rs
