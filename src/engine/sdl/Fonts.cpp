#include "engine/sdl/Fonts.h"

#include "engine/core/Log.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#include <strings.h>
#endif

namespace rs {
namespace {

#ifdef __EMSCRIPTEN__
std::string FindFace(bool bold) {
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}
#else
constexpr const char* kFamily = "DejaVu Sans";

/// The file fontconfig matches to the family at the given weight. fontconfig always offers some
/// face when any font is installed; one of another family is taken, with an error line, so that
/// the game still shows its text.
std::string FindFace(bool bold) {
    const char* face = bold ? "bold" : "regular";
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(want, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    FcPatternDestroy(want);
    std::string file;
    if (got) {
        FcChar8* path = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(got, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        const bool same = FcPatternGetString(got, FC_FAMILY, 0, &family) == FcResultMatch && family &&
                          strcasecmp(reinterpret_cast<const char*>(family), kFamily) == 0;
        if (!file.empty() && !same)
            Log::Error(std::string("renderer: ") + kFamily + " " + face +
                       " is not installed (Debian: fonts-dejavu-core); "
                       "using " +
                       (family ? reinterpret_cast<const char*>(family) : "another font") + ", " + file);
        FcPatternDestroy(got);
    }
    if (file.empty())
        Log::Error(std::string("renderer: text is off, fontconfig finds no font for ") + kFamily + " " +
                   face + "; install fonts-dejavu-core");
    return file;
}
#endif

} // namespace

namespace {
struct Faces {
    std::string regular, bold;
};

Faces FindFaces() {
#ifdef __EMSCRIPTEN__
    return {FindFace(false), FindFace(true)};
#else
    if (!FcInit()) {
        Log::Error(std::string("renderer: text is off, fontconfig failed to start"));
        return {};
    }
    Faces faces{FindFace(false), FindFace(true)};
    // Both faces are known for good: fontconfig's configuration and caches are let go, not
    // held until the process ends (nothing else in the game asks fontconfig).
    FcFini();
    return faces;
#endif
}
} // namespace

std::string GameFontFile(bool bold) {
    static const Faces faces = FindFaces();
    return bold ? faces.bold : faces.regular;
}

} // namespace rs
