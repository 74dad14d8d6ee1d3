# The browser build: configured with emcmake against the libraries that tools/web/build-deps.sh
# built into ROPESHOT_WEB_PREFIX. The same targets as the desktop build's packages are defined
# here, so the rest of the project file reads the same for both.

set(ROPESHOT_WEB_PREFIX "" CACHE PATH "Where tools/web/build-deps.sh installed the web libraries")
if(NOT ROPESHOT_WEB_PREFIX OR NOT EXISTS "${ROPESHOT_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "the web build needs ROPESHOT_WEB_PREFIX from tools/web/build-deps.sh")
endif()
set(web_lib "${ROPESHOT_WEB_PREFIX}/lib")
set(web_inc "${ROPESHOT_WEB_PREFIX}/include")

# Native wasm exceptions: the smallest and fastest code that still throws (content errors).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

function(web_library name)
  cmake_parse_arguments(arg "" "" "LIBS;INCLUDES;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(lib ${arg_LIBS})
    list(APPEND libs "${web_lib}/lib${lib}.a")
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}"
    INTERFACE_INCLUDE_DIRECTORIES "${web_inc};${arg_INCLUDES}" INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}")
endfunction()

# The library folders are system folders to the compiler: their headers' warnings are not ours.
include_directories(SYSTEM "${web_inc}" "${web_inc}/SDL2")
# The C++ library of Debian's emscripten has no <coroutine>; ours stands in for it.
include_directories(SYSTEM "${CMAKE_SOURCE_DIR}/tools/web/include")
web_library(box2d::box2d LIBS box2d)
web_library(nlohmann_json::nlohmann_json)
web_library(glm::glm)
web_library(CLI11::CLI11)
web_library(SQLite::SQLite3 LIBS sqlite3)
web_library(PkgConfig::SDL2 LIBS SDL2_image SDL2_ttf SDL2_mixer freetype SDL2 INCLUDES "${web_inc}/SDL2")
# A page has no TCP socket for libmosquitto (its push messages go over a WebSocket of the page's,
# tools/web/push.js) and no D-Bus (its notifications are the browser's). Nor has it fontconfig: the fonts are packed into its data file at the path the desktop build knew.
web_library(PkgConfig::MOSQ)
web_library(PkgConfig::GIO)
web_library(PkgConfig::FONTCONFIG)
add_library(pthread INTERFACE IMPORTED GLOBAL)

# The program: our own page loads ropeshot.js, which loads ropeshot.wasm and ropeshot.data (the
# content, the fonts) and mounts the saved data folder from the browser's IndexedDB.
function(ropeshot_web_program target)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  # The content sits at /content; the fonts keep the paths the desktop build reads them from. The fonts are cut down
  # to the Latin letters and punctuation (every text the game draws is ASCII; the rest are the
  # ones a translation would first need): 60 KB gzipped instead of 750 KB, with the same
  # outlines, hinting and kerning.
  set(preload "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content")
  set(subset_fonts)
  foreach(name DejaVuSans DejaVuSans-Bold)
    set(font /usr/share/fonts/truetype/dejavu/${name}.ttf)
    set(subset ${CMAKE_BINARY_DIR}/fonts/${name}.ttf)
    add_custom_command(OUTPUT ${subset}
      COMMAND /usr/bin/python3 -m fontTools.subset ${font} --output-file=${subset}
        "--unicodes=U+0020-007E,U+00A0-00FF,U+2013-2014,U+2018-201E,U+2022,U+2026,U+20AC,U+2212"
        "--layout-features=*" --legacy-kern "--drop-tables+=FFTM"
      DEPENDS ${font} COMMENT "Cutting ${name} down to the letters the game draws" VERBATIM)
    list(APPEND subset_fonts ${subset})
    list(APPEND preload "SHELL:--preload-file ${subset}@${font}")
  endforeach()
  add_custom_target(${target}_fonts DEPENDS ${subset_fonts})
  add_dependencies(${target} ${target}_fonts)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${subset_fonts})
  set(web_dir ${CMAKE_SOURCE_DIR}/tools/web)
  target_link_options(${target} PRIVATE ${preload}
    "SHELL:--pre-js ${web_dir}/pre.js" "SHELL:--pre-js ${web_dir}/push.js"
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sENVIRONMENT=web,node
    -sFORCE_FILESYSTEM=1 -lnodefs.js -sEXIT_RUNTIME=0 -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=2
    # SDL's audio and main loop call these JavaScript helpers; the names start with '$', which
    # no shell quoting survives, so they come from a response file.
    "@${web_dir}/link.rsp"
    # The page asks the game where it draws a button or a world point (app/PageQueries.cpp).
    "-sEXPORTED_RUNTIME_METHODS=['FS','callMain','ccall']"
    # The page's push transport hands each message's bytes to the game in the game's memory.
    "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web_dir}/pre.js ${web_dir}/push.js
    ${web_dir}/link.rsp)
  # The page sits beside the program (copied again whenever it changes).
  configure_file(${web_dir}/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)
  # The page's icon: the game's own, as SVG and as a PNG for browsers without SVG icons.
  configure_file(${CMAKE_SOURCE_DIR}/content/art/app_icon.svg ${CMAKE_BINARY_DIR}/favicon.svg COPYONLY)
  set(icon_png ${CMAKE_BINARY_DIR}/icons/64x64/${ROPESHOT_APP_ID}.png)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/favicon.png
    COMMAND ${CMAKE_COMMAND} -E copy ${icon_png} ${CMAKE_BINARY_DIR}/favicon.png
    DEPENDS ${icon_png} VERBATIM)
  add_custom_target(${target}_favicon ALL DEPENDS ${CMAKE_BINARY_DIR}/favicon.png)
  # An installable app: the manifest names the game and its icons (the SVG, and two of the
  # desktop's PNGs for launchers that want pixels; fetched only by the browser's installer), and
  # the service worker keeps the files for play without a connection.
  configure_file(${web_dir}/manifest.webmanifest ${CMAKE_BINARY_DIR}/manifest.webmanifest COPYONLY)
  set(app_icons)
  foreach(size 256 512)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${ROPESHOT_APP_ID}.png)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icon-${size}.png
      COMMAND ${CMAKE_COMMAND} -E copy ${png} ${CMAKE_BINARY_DIR}/icon-${size}.png
      DEPENDS ${png} VERBATIM)
    list(APPEND app_icons ${CMAKE_BINARY_DIR}/icon-${size}.png)
  endforeach()
  add_custom_target(${target}_app_icons ALL DEPENDS ${app_icons})
  # Run after every build: the worker's version is a hash of the files, written only when it changes.
  add_custom_target(${target}_offline ALL
    COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR} -DTEMPLATE=${web_dir}/sw.js
      -P ${CMAKE_SOURCE_DIR}/cmake/WebOffline.cmake
    BYPRODUCTS ${CMAKE_BINARY_DIR}/sw.js VERBATIM)
  add_dependencies(${target}_offline ${target} ${target}_favicon)
endfunction()
