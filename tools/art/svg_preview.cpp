// Rasterises sprites through SDL2_image, the same loader the game uses, so the
// art can be checked for features that this loader (nanosvg) does not draw.
//
//   g++ -std=c++20 -O2 tools/art/svg_preview.cpp -o build/svg_preview $(sdl2-config --cflags --libs)
//   -lSDL2_image build/svg_preview <out_dir> <height_px> content/art/*.svg
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <out_dir> <height_px> <file.svg>...\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];
    const int height = std::atoi(argv[2]);
    if (IMG_Init(IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "IMG_Init: %s\n", IMG_GetError());
        return 1;
    }
    int failures = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string in = argv[i];
        SDL_RWops* rw = SDL_RWFromFile(in.c_str(), "rb");
        // width 0 keeps the file's aspect ratio at the requested height
        SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, 0, height) : nullptr;
        if (rw) SDL_RWclose(rw);
        if (!s) {
            std::fprintf(stderr, "%s: cannot load: %s\n", in.c_str(), IMG_GetError());
            ++failures;
            continue;
        }
        std::string base = in.substr(in.find_last_of('/') + 1);
        base = base.substr(0, base.size() - 4);
        const std::string out = outDir + "/" + base + ".png";
        if (IMG_SavePNG(s, out.c_str()) != 0) {
            std::fprintf(stderr, "%s: cannot write: %s\n", out.c_str(), IMG_GetError());
            ++failures;
        }
        SDL_FreeSurface(s);
    }
    IMG_Quit();
    return failures == 0 ? 0 : 1;
}
