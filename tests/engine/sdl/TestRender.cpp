// The renderer seen from the screen: small scenes drawn with the software renderer, read back,
// and checked for where the pictures landed.
#include "app/App.h"
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Sprite.h"
#include "engine/sdl/Renderer.h"
#include "engine/services/PreferenceStore.h"
#include "support/Scenes.h"
#include "support/TempDir.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

namespace rs {
namespace {

// A camera of half-height 5 at the origin over a pure blue background: at 1280x720 one world
// unit is 72 pixels and the world origin is the screen centre (640, 360).
Json CameraObject() {
    return testing::CameraObject(5, {{"backgroundColor", {0, 0, 1}}});
}

Json SpriteObject(const std::string& name, const std::string& art, Vec2 pos, Vec2 size,
                  Json extra = Json::object(), Json objectExtra = Json::object()) {
    Json sr = {{"type", "SpriteRenderer"}, {"sprite", art}, {"size", {size.x, size.y}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        sr[it.key()] = it.value();
    Json o = {{"name", name}, {"position", {pos.x, pos.y, 0}}, {"components", Json::array({sr})}};
    for (auto it = objectExtra.begin(); it != objectExtra.end(); ++it)
        o[it.key()] = it.value();
    return o;
}

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int count = 0;
    bool empty() const { return count == 0; }
    float cx() const { return (minX + maxX) * 0.5f; }
    float cy() const { return (minY + maxY) * 0.5f; }
};

bool IsBackground(Image::Pixel p) {
    return p.r < 8 && p.g < 8 && p.b > 247;
}

/// Bounding box (pixels, y up) of everything that is not the blue background inside the view.
Box Drawn(const Image& img) {
    Box b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (IsBackground(img.AtYUp(x, y))) continue;
            b.minX = std::min(b.minX, x);
            b.maxX = std::max(b.maxX, x);
            b.minY = std::min(b.minY, y);
            b.maxY = std::max(b.maxY, y);
            ++b.count;
        }
    return b;
}

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override { prefs::Close(); }

    /// Loads `objects` (plus the camera) as a scene, runs one frame and draws it.
    Image Shoot(Json objects, int w = 1280, int h = 720, bool debug = false) {
        objects.insert(objects.begin(), CameraObject());
        world.scenes().AddScene("RenderTestScene", Json{{"objects", objects}});
        world.LoadSceneNow("RenderTestScene");
        world.Step(1);
        if (!renderer) renderer = Renderer::CreateOffscreen(w, h);
        renderer->debugView = debug;
        renderer->DrawFrame(world);
        return renderer->ReadPixels();
    }

    World world;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RenderTest, SpriteIsDrawnWhereTheCameraPutsIt) {
    // A dot 2 x 2 units at (3, -1): centre at (640 + 216, 360 - 72) = (856, 288), 144 px across;
    // the circle (with its outline) fills 84% of its picture.
    const Image img = Shoot(Json::array({SpriteObject("Dot", "art/dot", {3, -1}, {2, 2})}));
    const Box b = Drawn(img);
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(b.cx(), 856, 2);
    EXPECT_NEAR(b.cy(), 288, 2);
    EXPECT_NEAR(b.maxX - b.minX, 0.84f * 144, 4);
    EXPECT_NEAR(b.maxY - b.minY, 0.84f * 144, 4);
    // The dot's cream middle, not a stretched or tinted copy.
    const Image::Pixel mid = img.AtYUp(856, 288);
    EXPECT_GT(mid.r, 240);
    EXPECT_GT(mid.g, 230);
    EXPECT_LT(mid.b, 235);
    // The camera's background everywhere else.
    EXPECT_TRUE(IsBackground(img.AtYUp(100, 600)));
    EXPECT_TRUE(Camera::Main() != nullptr);
}

TEST_F(RenderTest, ViewIsLetterboxedToSixteenByNine) {
    // A 4:3 output keeps the 16:9 view standing on the bottom edge with one bar above it,
    // black when the scene has no backdrop to fill it; a wide one centres it between two bars.
    const Image img = Shoot(Json::array(), 960, 720);
    for (int y : {540 + 1, 719}) {
        const Image::Pixel p = img.AtYUp(480, y);
        EXPECT_LT(p.r + p.g + p.b, 10) << "row " << y;
    }
    for (int y : {0, 270, 540 - 2})
        EXPECT_TRUE(IsBackground(img.AtYUp(480, y))) << "row " << y;
    renderer.reset();
    const Image wide = Shoot(Json::array(), 1600, 600);
    for (int x : {0, 265, 1600 - 265, 1599}) {
        const Image::Pixel p = wide.AtYUp(x, 300);
        EXPECT_LT(p.r + p.g + p.b, 10) << "column " << x;
    }
    for (int x : {270, 800, 1600 - 270})
        EXPECT_TRUE(IsBackground(wide.AtYUp(x, 300))) << "column " << x;
}

TEST_F(RenderTest, TurnAboutYMirrorsThePicture) {
    // The same arrow, once as is and once turned 180 degrees about y, at the same place: each
    // pixel of one is the other's pixel mirrored about the centre column.
    const Image plain = Shoot(Json::array({SpriteObject("Arrow", "art/arrow", {0, 0}, {4, 1})}));
    World second;
    second.scenes().AddScene(
        "Mirrored",
        Json{{"objects",
              Json::array({CameraObject(), SpriteObject("Arrow", "art/arrow", {0, 0}, {4, 1}, Json::object(),
                                                        {{"rotation", {0, 180, 0}}})})}});
    second.LoadSceneNow("Mirrored");
    second.Step(1);
    auto r2 = Renderer::CreateOffscreen(1280, 720);
    r2->DrawFrame(second);
    const Image mirrored = r2->ReadPixels();

    // The arrow head points right in the plain picture (its tip is at the right end).
    const Box b = Drawn(plain);
    ASSERT_FALSE(b.empty());
    int differences = 0, compared = 0;
    for (int y = b.minY; y <= b.maxY; y += 3)
        for (int x = b.minX; x <= b.maxX; x += 3) {
            const Image::Pixel p = plain.AtYUp(x, y);
            const Image::Pixel q = mirrored.AtYUp(1279 - x, y);
            ++compared;
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 90) ++differences;
        }
    EXPECT_LT(differences, compared / 50);
    // ...and it is not simply symmetric: unmirrored the two differ.
    int selfDiff = 0;
    for (int y = b.minY; y <= b.maxY; y += 3)
        for (int x = b.minX; x <= b.maxX; x += 3) {
            const Image::Pixel p = plain.AtYUp(x, y), q = plain.AtYUp(1279 - x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 90) ++selfDiff;
        }
    EXPECT_GT(selfDiff, compared / 10);
}

TEST_F(RenderTest, RotationTurnsThePictureCounterClockwise) {
    // A long arrow turned 90 degrees stands upright; its head (the right end) is then at the top.
    const Image img = Shoot(Json::array(
        {SpriteObject("Arrow", "art/arrow", {0, 0}, {4, 1}, Json::object(), {{"rotation", 90}})}));
    const Box b = Drawn(img);
    ASSERT_FALSE(b.empty());
    EXPECT_GT(b.maxY - b.minY, 3 * (b.maxX - b.minX));
    EXPECT_NEAR(b.cx(), 640, 3);
    // The red fletching is at the tail (the picture's left end), so at the bottom after the turn.
    auto reddish = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = b.minX; x <= b.maxX; ++x) {
                const Image::Pixel p = img.AtYUp(x, y);
                if (p.r > 180 && p.g < 110 && p.b < 110) ++n;
            }
        return n;
    };
    const int mid = static_cast<int>(b.cy());
    EXPECT_GT(reddish(b.minY, mid), 50);
    EXPECT_EQ(reddish(mid, b.maxY + 1), 0);
}

TEST_F(RenderTest, SortingOrderThenDepthDecidesWhatIsInFront) {
    struct Case {
        const char* name;
        int orderA, orderB;
        float zA, zB;
        bool aInFront;
    };
    const Case cases[] = {
        {"higher sorting order wins", 1, 0, 0, 0, true},
        {"higher sorting order wins even when farther", 1, 0, 5, -5, true},
        {"same order: nearer (smaller z) in front", 0, 0, -1, 1, true},
        {"same order: farther behind", 0, 0, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Json a =
            SpriteObject("A", "art/dot", {0, 0}, {2, 2}, {{"sortingOrder", c.orderA}, {"color", {1, 0, 0}}});
        Json b =
            SpriteObject("B", "art/dot", {0, 0}, {2, 2}, {{"sortingOrder", c.orderB}, {"color", {0, 1, 0}}});
        a["position"][2] = c.zA;
        b["position"][2] = c.zB;
        w.scenes().AddScene("Order", Json{{"objects", Json::array({CameraObject(), a, b})}});
        w.LoadSceneNow("Order");
        w.Step(1);
        auto r = Renderer::CreateOffscreen(640, 360);
        r->DrawFrame(w);
        const Image::Pixel p = r->ReadPixels().AtYUp(320, 180);
        EXPECT_EQ(p.r > p.g, c.aInFront) << int(p.r) << "," << int(p.g);
    }
}

TEST_F(RenderTest, DebugOnlySpritesShowOnlyInTheDebugView) {
    const Json objs = Json::array({SpriteObject("Marker", "art/dot", {0, 0}, {2, 2}, {{"debugOnly", true}})});
    EXPECT_TRUE(Drawn(Shoot(objs)).empty());
    renderer->debugView = true;
    renderer->DrawFrame(world);
    EXPECT_FALSE(Drawn(renderer->ReadPixels()).empty());
}

TEST_F(RenderTest, HiddenAndInactiveObjectsAreNotDrawn) {
    const Image img = Shoot(Json::array({
        SpriteObject("Invisible", "art/dot", {-3, 0}, {2, 2}, {{"visible", false}}),
        SpriteObject("Inactive", "art/dot", {3, 0}, {2, 2}, Json::object(), {{"active", false}}),
        SpriteObject("Clear", "art/dot", {0, 3}, {2, 2}, {{"alpha", 0.0}}),
    }));
    EXPECT_TRUE(Drawn(img).empty());
    // Shown again at run time, it is drawn in the next frame.
    world.FindObject("Inactive")->SetActive(true);
    world.Step(1);
    renderer->DrawFrame(world);
    const Box b = Drawn(renderer->ReadPixels());
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(b.cx(), 640 + 3 * 72, 2);
}

TEST_F(RenderTest, TiledStripRepeatsThePictureInsteadOfStretchingIt) {
    // The ground picture is 8:1; a strip 1 unit high and 8 units long holds one copy, 20 units
    // hold two and a half copies, each 8 units (576 px) wide.
    const Image img =
        Shoot(Json::array({SpriteObject("Ground", "art/ground", {0, 0}, {20, 1}, {{"tileX", true}})}));
    EXPECT_NEAR(ArtAspect("art/ground"), 8.0f, 0.5f);
    const Box b = Drawn(img);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.minX, 0);
    EXPECT_EQ(b.maxX, 1279);
    EXPECT_NEAR(b.maxY - b.minY, 72, 3);
    // Three pictures drawn: two whole, one cut.
    EXPECT_EQ(renderer->stats().spritesDrawn, 3);
}

TEST_F(RenderTest, ShortcutsDrawTheSamePixelsAsWholePictures) {
    // The hills have open sky above them, rows where they meet the sky and solid rows below;
    // the ground strip is opaque under a ragged top edge; the sky is opaque and, at full size,
    // covers the whole output (so the frame need not be cleared under it). Drawn with and
    // without the software renderer's shortcuts over a stale red frame, every pixel must
    // match: a band copied to the wrong rows, a cut tile taken from the wrong side, an opaque
    // band copied unblended under a fading alpha or red left where a backdrop falls short of
    // the edge would all show.
    struct Case {
        const char* name;
        Json object;
    };
    const Case cases[] = {
        {"full-view backdrop", SpriteObject("Hills", "art/hills", {0, 0}, {17.78f, 10})},
        {"backdrop moved off the top", SpriteObject("Hills", "art/hills", {1.3f, 6.2f}, {17.78f, 10})},
        {"mirrored backdrop", SpriteObject("Hills", "art/hills", {0.4f, 0}, {17.78f, 10}, Json::object(),
                                           {{"rotation", {0, 180, 0}}})},
        {"half-faded, tinted backdrop", SpriteObject("Hills", "art/hills", {0, -1}, {17.78f, 10},
                                                     {{"alpha", 0.5}, {"color", {1, 0.5f, 0.5f}}})},
        {"turned backdrop",
         SpriteObject("Hills", "art/hills", {0, 0}, {12, 7}, Json::object(), {{"rotation", 20}})},
        {"tiled strip with a cut last tile",
         SpriteObject("Ground", "art/ground", {-1, -3}, {19, 2}, {{"tileX", true}})},
        {"mirrored tiled strip", SpriteObject("Ground", "art/ground", {1, -3}, {19, 2}, {{"tileX", true}},
                                              {{"rotation", {0, 180, 0}}})},
        {"sky covering the output", SpriteObject("Sky", "art/sky", {0, 0}, {17.78f, 10})},
        // Rasterised a fraction of a pixel wider than it is whole: its last column only
        // partly covered, the rest opaque.
        {"sky a little wider than the output", SpriteObject("Sky", "art/sky", {0, 0}, {17.8f, 10})},
        {"sky with its partly covered edge in view", SpriteObject("Sky", "art/sky", {-0.3f, 0}, {17.8f, 10})},
        {"sky a few pixels short of the left edge", SpriteObject("Sky", "art/sky", {0.05f, 0}, {17.78f, 10})},
        {"sky a few pixels short of the top", SpriteObject("Sky", "art/sky", {0, -0.05f}, {17.78f, 10})},
        {"sky turned a little",
         SpriteObject("Sky", "art/sky", {0, 0}, {17.78f, 10}, Json::object(), {{"rotation", 2}})},
        {"sky fading out", SpriteObject("Sky", "art/sky", {0, 0}, {17.78f, 10}, {{"alpha", 0.6}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image drawn[2];
        for (bool shortcuts : {true, false}) {
            World w;
            w.scenes().AddScene("Shortcuts", Json{{"objects", Json::array({CameraObject(), c.object})}});
            w.LoadSceneNow("Shortcuts");
            w.Step(1);
            auto r = Renderer::CreateOffscreen(1280, 720);
            r->shortcuts = shortcuts;
            r->FillRect({0, 0, 1280, 720}, {1, 0, 0, 1});
            r->DrawFrame(w);
            drawn[shortcuts] = r->ReadPixels();
        }
        EXPECT_FALSE(Drawn(drawn[1]).empty());
        int differing = 0;
        for (std::size_t i = 0; i < drawn[0].rgba.size(); ++i)
            differing += drawn[0].rgba[i] != drawn[1].rgba[i];
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(RenderTest, TextIsDrawnInsideItsBox) {
    Shoot(Json::array());
    renderer->FillRect({0, 0, 1280, 720}, {0, 0, 0, 1});
    // Too long for its box: it is scaled down to fit, never spills out.
    const glm::vec4 box{400, 300, 300, 80};
    renderer->Text("Loading 100% and a lot more words", box, 60, {1, 1, 1, 1});
    const Image img = renderer->ReadPixels();
    int inside = 0, outside = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            if (img.AtYUp(x, y).r < 128) continue;
            const bool in =
                x >= box.x - 1 && x <= box.x + box.z + 1 && y >= box.y - 1 && y <= box.y + box.w + 1;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 500);
    EXPECT_EQ(outside, 0);
}

TEST_F(RenderTest, ResizingRasterisesAtTheNewSize) {
    const Json objs = Json::array({SpriteObject("Dot", "art/dot", {0, 0}, {2, 2})});
    Shoot(objs, 640, 360); // 2 units = 72 px
    const auto first = renderer->stats();
    EXPECT_NEAR(first.lastRasterHeight, RasterBucket(72), 1);
    // Drawing the same frame again reuses the cached picture.
    renderer->DrawFrame(world);
    EXPECT_EQ(renderer->stats().rasterisations, first.rasterisations);

    renderer->ResizeOffscreen(1920, 1080); // 2 units = 216 px
    renderer->DrawFrame(world);
    EXPECT_EQ(renderer->stats().rasterisations, first.rasterisations + 1);
    EXPECT_NEAR(renderer->stats().lastRasterHeight, RasterBucket(216), 1);
    const Box b = Drawn(renderer->ReadPixels());
    EXPECT_NEAR(b.maxY - b.minY, 0.84f * 216, 4);
}

TEST_F(RenderTest, UiCanvasIsDrawnOverTheWorldScaledToTheScreen) {
    // A red panel 600 x 300 reference pixels in the middle of a 1920x1080 canvas, over a world
    // dot: at 1280x720 it covers 400 x 200 pixels around the centre.
    Json canvas = Json::parse(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Panel", "components": [{"type": "RectTransform", "size": [600, 300]},
                                          {"type": "Image", "color": [1, 0, 0]}]}]})");
    const Image img = Shoot(Json::array({SpriteObject("Dot", "art/dot", {0, 0}, {6, 6}), canvas}));
    for (auto [x, y] : {std::pair{640, 360}, {445, 265}, {835, 455}}) {
        const Image::Pixel p = img.AtYUp(x, y);
        EXPECT_TRUE(p.r > 240 && p.g < 15 && p.b < 15) << x << "," << y;
    }
    // Just outside the panel the world's dot shows.
    const Image::Pixel p = img.AtYUp(640, 475);
    EXPECT_FALSE(p.r > 240 && p.g < 15 && p.b < 15);
    EXPECT_FALSE(IsBackground(p));
}

TEST(RasterBucketTest, BucketsAreNeverSmallerAndCloseAbove) {
    int previous = 0;
    for (int px = 1; px <= 5000; ++px) {
        const int b = RasterBucket(px);
        ASSERT_GE(b, std::min(px, 4096)) << px;
        ASSERT_LE(b, std::max(16, static_cast<int>(px * 1.07f) + 1)) << px;
        ASSERT_GE(b, previous) << px;
        previous = b;
    }
}

TEST_F(RenderTest, MissingPictureIsSkippedAndTheRestDrawn) {
    const Image img = Shoot(Json::array({SpriteObject("Ghost", "art/no_such_picture", {-3, 0}, {2, 2}),
                                         SpriteObject("Dot", "art/dot", {3, 0}, {2, 2})}));
    const Box b = Drawn(img);
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(b.cx(), 640 + 216, 2);
}

TEST(ShotTest, WritesThePngOfTheSampleScene) {
    const testing::TempDir dir("ropeshot-shot");
    ShotOptions o;
    o.scene = "render_basic";
    o.at = 0.5f;
    o.out = dir / "basic.png";
    o.width = 640;
    o.height = 360;
    ASSERT_EQ(RunShot(o), 0);
    SDL_Surface* s = IMG_Load(o.out.string().c_str());
    ASSERT_NE(s, nullptr) << IMG_GetError();
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 640);
    EXPECT_EQ(rgba->h, 360);
    // Not blank: many different colours (sky, hills, ground, figures).
    std::set<std::uint32_t> colours;
    const auto* px = static_cast<const std::uint32_t*>(rgba->pixels);
    for (int i = 0; i < rgba->w * rgba->h; i += 7)
        colours.insert(px[i] & 0xF0F0F0F0u);
    EXPECT_GT(colours.size(), 40u);
    SDL_FreeSurface(rgba);

    o.scene = "NoSuchScene";
    EXPECT_NE(RunShot(o), 0);
}

} // namespace
} // namespace rs

namespace rs {
namespace {

bool IsRed(Image::Pixel p) {
    return p.r > 240 && p.g < 15 && p.b < 15;
}
bool IsGreen(Image::Pixel p) {
    return p.g > 240 && p.r < 15 && p.b < 15;
}

TEST_F(RenderTest, ScrollViewShowsThePartOfAButtonInsideItAndNothingOutside) {
    // A viewport 600 x 400 reference pixels in the middle, scrolled so that its first row of
    // red buttons (300 high) sticks out of the top by half. Each button carries a green mark
    // near its top, which lies outside the viewport. At 1280x720 the viewport spans x 440..840,
    // y 227..493 (y up).
    Json canvas = Json::parse(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Map", "components": [{"type": "RectTransform", "size": [600, 400]},
                                        {"type": "ScrollView", "content": "@spacer", "scroll": 170,
                                         "scrollbar": false}],
         "children": [{"name": "Spacer", "id": "spacer",
                       "components": [{"type": "RectTransform", "anchor": [0.5, 1], "pivot": [0.5, 1],
                                       "size": [600, 100]},
                                      {"type": "GridLayout", "cellSize": [250, 300], "spacing": [20, 20],
                                       "columns": 2, "padding": [20, 20]}],
                       "children": [
            {"name": "B1", "components": [{"type": "Image", "color": [1, 0, 0]}, {"type": "Button"}],
             "children": [{"name": "Mark", "components": [{"type": "RectTransform", "anchor": [0.5, 1],
                              "pivot": [0.5, 1], "size": [60, 60], "position": [0, -10]},
                              {"type": "Image", "color": [0, 1, 0]}]}]},
            {"name": "B2", "components": [{"type": "Image", "color": [1, 0, 0]}, {"type": "Button"}]},
            {"name": "B3", "components": [{"type": "Image", "color": [1, 0, 0]}, {"type": "Button"}]},
            {"name": "B4", "components": [{"type": "Image", "color": [1, 0, 0]}, {"type": "Button"}]}]}]}]})");
    const Image img = Shoot(Json::array({canvas}));
    // The first row's lower part, inside the viewport, is drawn.
    EXPECT_TRUE(IsRed(img.AtYUp(560, 470)));
    // Above the viewport nothing of it: neither the button nor its mark.
    for (int y : {500, 520, 560}) {
        EXPECT_TRUE(IsBackground(img.AtYUp(560, y))) << "row " << y;
    }
    int green = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            green += IsGreen(img.AtYUp(x, y)) ? 1 : 0;
    EXPECT_EQ(green, 0) << "the mark lies outside the viewport";
}

TEST_F(RenderTest, BackdropFillsTheBarsOfAWindowThatIsNotSixteenByNine) {
    struct Case {
        int w, h;
        Vec2 barPixel; // inside a bar (y up)
    };
    const Case cases[] = {
        {960, 720, {480, 700}}, {960, 720, {30, 600}}, {1600, 600, {30, 300}}, {1600, 600, {1580, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        renderer.reset();
        const Image img =
            Shoot(Json::array({SpriteObject("Sky", "art/sky", {0, 0}, {17.78f, 10}, {{"backdrop", true}})}),
                  c.w, c.h);
        const Image::Pixel p = img.AtYUp(static_cast<int>(c.barPixel.x), static_cast<int>(c.barPixel.y));
        EXPECT_GT(p.r + p.g + p.b, 60) << "the bar shows the sky, not black";
        EXPECT_FALSE(IsBackground(p));
    }
}

TEST_F(RenderTest, TilesOfAStripMeetOnWholePixelsAtEverySize) {
    // A ground strip whose tiles are a fraction of a pixel wide at most sizes: no column of the
    // background shows through between two tiles along the strip's middle row.
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {960, 540}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        renderer.reset();
        const Image img = Shoot(Json::array({SpriteObject("Strip", "art/ground", {0.013f, 0},
                                                          {16.3f, 0.2137f}, {{"tileX", true}})}),
                                w, h);
        const Box b = Drawn(img);
        ASSERT_FALSE(b.empty());
        const int y = static_cast<int>(std::lround(b.cy()));
        int gaps = 0;
        for (int x = b.minX; x <= b.maxX; ++x)
            gaps += IsBackground(img.AtYUp(x, y)) ? 1 : 0;
        EXPECT_EQ(gaps, 0);
    }
}

} // namespace
} // namespace rs
