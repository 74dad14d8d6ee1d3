/*
 * Keeps the open map page in a module held by the World, outside any scene, so the choice survives
 * scene loads. Without that module, reads give Chapters and writes are dropped.
 */
#include "screens/MapPage.h"

#include "engine/core/World.h"
#include "engine/core/WorldModule.h"
#include "rules/Names.h"

#include <memory>

namespace rs::screens {

namespace {

struct MapPageModule : WorldModule {
    static const std::size_t kSlot;
    MapPage page = MapPage::Chapters;
};
const std::size_t MapPageModule::kSlot =
    WorldModules::Register(100, [](World&) { return std::make_unique<MapPageModule>(); });

} // namespace

MapPage OpenMapPage(World& world) {
    const MapPageModule* m = WorldModules::Get<MapPageModule>(world);
    return m ? m->page : MapPage::Chapters;
}

void SetMapPage(World& world, MapPage page) {
    if (MapPageModule* m = WorldModules::Get<MapPageModule>(world)) m->page = page;
}

void BackToMyLevels(World& world) {
    // Set before the load, so the page is already chosen when the map opens.
    SetMapPage(world, MapPage::MyLevels);
    world.LoadScene(SceneNames::LoadingScreenLevelMap);
}

} // namespace rs::screens
