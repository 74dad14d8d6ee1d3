#pragma once
// Which page of the level map is open: the chapters of the shipped levels, or the player's own
// levels. The world keeps it for its run, so that the map opens again where the player left it
// and a player's level sends the player back to the page it came from.
namespace rs {
class World;
}

namespace rs::screens {

enum class MapPage { Chapters, MyLevels };

MapPage OpenMapPage(World& world);
void SetMapPage(World& world, MapPage page);
/// Back to the player's levels after one of them: the map, through its loading screen, on the
/// page of the player's levels.
void BackToMyLevels(World& world);

} // namespace rs::screens
