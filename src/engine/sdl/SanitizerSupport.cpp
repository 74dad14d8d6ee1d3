// Only in sanitizer builds: libraries, once loaded, stay loaded until exit.
//
// SDL and Mesa load the X11 and OpenGL drivers with dlopen and unload them when the window
// closes. The leak checker runs at exit, after that: memory the drivers still point to from
// their own globals then looks leaked, in an "<unknown module>" that no suppression can name,
// and every sanitizer run of `ropeshot play` would fail. Kept loaded, the drivers' globals are
// scanned like any other and only real leaks are reported.
#if defined(__SANITIZE_ADDRESS__)
#define RS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RS_ASAN 1
#endif
#endif

#ifdef RS_ASAN
// Replaces the C library's dlclose for this program.
extern "C" int dlclose(void*) {
    return 0;
}
#endif
