// The about line: the passed dialog tells the player in one line what the level was about, and
// a line too long for its plate is set smaller until it fits. It must stay readable on the
// smallest screen the game is played on.
#include "app/LevelChecks.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/draw/UI.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/TextCache.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace app::levels {

using namespace rs;

namespace {

/// The plate that carries the line in the passed dialog: its width and the size of its text,
/// in reference pixels.
struct Plate {
    float width = 0.0f;
    float fontSize = 0.0f;
};

std::optional<Plate> PlateIn(const Json& o) {
    if (!o.is_object()) return std::nullopt;
    bool about = false;
    Plate plate;
    for (const Json& c : o.value("components", Json::array())) {
        if (c.value("type", "") == "LevelAbout") about = true;
        if (c.value("type", "") == "RectTransform" && c.contains("size") && c["size"].is_array())
            plate.width = c["size"][0].get<float>();
    }
    if (about) {
        // Its text is its own or a child's.
        std::function<void(const Json&)> text = [&](const Json& x) {
            for (const Json& c : x.value("components", Json::array()))
                if (c.value("type", "") == "Text" && plate.fontSize == 0.0f)
                    plate.fontSize = c.value("fontSize", 48.0f);
            for (const Json& child : x.value("children", Json::array()))
                text(child);
        };
        text(o);
        return plate;
    }
    for (const Json& child : o.value("children", Json::array()))
        if (auto p = PlateIn(child)) return p;
    return std::nullopt;
}

Plate AboutPlate() {
    static const Plate plate = [] {
        const auto dir = ContentDir();
        const Json dialog =
            ReadContentJson(dir, dir / "templates/ui/level_passed.json", "templates/ui/level_passed.json");
        const auto p = PlateIn(dialog);
        if (!p || p->width <= 0.0f || p->fontSize <= 0.0f)
            throw ContentError("templates/ui/level_passed.json: no plate with a LevelAbout and a Text");
        return *p;
    }();
    return plate;
}

/// The faces the check has opened, one per size, closed when the program ends: a check that
/// keeps them open to its end must not read as a leak to the sanitizers, whose report would fail
/// the worker that measured.
class Faces {
  public:
    ~Faces() {
        // After TTF_Quit the library has freed every face with itself.
        if (!TTF_WasInit()) return;
        for (auto& [px, face] : faces_)
            if (face) TTF_CloseFont(face);
        if (initedHere_) TTF_Quit();
    }
    /// The width in pixels of `text` set at `px` pixels as the renderer sets it.
    int WidthAt(const std::string& text, int px) {
        std::lock_guard lock(mutex_);
        if (!TTF_WasInit()) {
            if (TTF_Init() != 0) throw ContentError(std::string("SDL_ttf: ") + TTF_GetError());
            initedHere_ = true;
        }
        TTF_Font*& f = faces_[px];
        if (!f) {
            const std::string file = GameFontFile(px >= kBoldFromPixels);
            if (file.empty()) throw ContentError("no font to set text in");
            f = TTF_OpenFont(file.c_str(), px);
            if (!f) throw ContentError("cannot open " + file + ": " + TTF_GetError());
        }
        int w = 0, h = 0;
        if (TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0)
            throw ContentError(std::string("SDL_ttf: ") + TTF_GetError());
        return w;
    }

  private:
    std::mutex mutex_;
    std::map<int, TTF_Font*> faces_;
    bool initedHere_ = false;
};

int WidthAt(const std::string& text, int px) {
    static Faces faces;
    return faces.WidthAt(text, px);
}

} // namespace

int AboutLinePixels(const std::string& about, int screenWidth, int screenHeight) {
    if (about.empty()) return 0;
    std::string line = about;
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    const Plate plate = AboutPlate();
    const float s = std::min(static_cast<float>(screenWidth) / kUIReferenceWidth,
                             static_cast<float>(screenHeight) / kUIReferenceHeight);
    // As the renderer fits a line: its size, and a smaller whole size when it is too wide.
    int px = std::clamp(static_cast<int>(std::lround(plate.fontSize * s)), 4, 512);
    const float room = plate.width * s;
    const int w = WidthAt(line, px);
    if (static_cast<float>(w) > room && px > 4)
        px = std::max(4, static_cast<int>(px * room / static_cast<float>(w)));
    return px;
}

} // namespace app::levels
