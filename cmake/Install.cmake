# What `cmake --install` puts where (GNU layout, relocatable; the names are GNUInstallDirs' defaults):
#   bin/ropeshot                                   the program (CMAKE_INSTALL_BINDIR)
#   share/ropeshot/                                the content: scenes, levels, art, audio
#                                                  (CMAKE_INSTALL_DATADIR; the rest: DATAROOTDIR)
#   share/applications/, share/metainfo/           desktop entry and AppStream metainfo
#   share/icons/hicolor/{scalable,NxN}/apps/       the icon, as SVG and PNGs made here
#   share/man/man6/ropeshot.6.gz                   the man page, made from the program's --help
#   share/doc/ropeshot/                            copyright and changelog (cmake/Packaging.cmake)
# The program finds its content relative to its own file, so a prefix can be moved after install;
# without that content it fails, naming where it looked.

include(GNUInstallDirs)

set(ROPESHOT_APP_ID org.ropeshot.Ropeshot)
set(ROPESHOT_INSTALL_CONTENTDIR ${CMAKE_INSTALL_DATADIR}/ropeshot)
set(ROPESHOT_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ropeshot)

# The content directory as the program sees it from the directory it was started from; with the
# default layout that is ../share/ropeshot.
file(RELATIVE_PATH ROPESHOT_CONTENT_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${ROPESHOT_INSTALL_CONTENTDIR})
if(IS_ABSOLUTE ${ROPESHOT_INSTALL_CONTENTDIR})
  set(ROPESHOT_CONTENT_FROM_BINDIR ${ROPESHOT_INSTALL_CONTENTDIR})
endif()

# The build tree is named too: only a program that lies in it may read the source tree's content
# (engine/core/ContentDir.h); an installed one whose content is gone says so.
target_compile_definitions(ropeshot_core PRIVATE ROPESHOT_CONTENT_FROM_BINDIR="${ROPESHOT_CONTENT_FROM_BINDIR}"
                           ROPESHOT_BUILD_DIR="${CMAKE_BINARY_DIR}")

install(TARGETS ropeshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY content/ DESTINATION ${ROPESHOT_INSTALL_CONTENTDIR})

# Desktop entry, metainfo and icons go where desktops look for them, under the data root; only
# the game's own content follows CMAKE_INSTALL_DATADIR (which a packager may point elsewhere,
# say share/games).
install(FILES dist/${ROPESHOT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES dist/${ROPESHOT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# Icons: the game's own SVG as the scalable one, and PNGs rasterised from it for the sizes that
# launchers and menus ask for first.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(ROPESHOT_ICON_SVG ${CMAKE_SOURCE_DIR}/content/art/app_icon.svg)
install(FILES ${ROPESHOT_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
        RENAME ${ROPESHOT_APP_ID}.svg)
set(icon_pngs)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${ROPESHOT_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${ROPESHOT_ICON_SVG}
    DEPENDS ${ROPESHOT_ICON_SVG} VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(ropeshot_icons ALL DEPENDS ${icon_pngs})

# The man page is written by help2man from `ropeshot --help`, `--version` and each subcommand's
# --help, so it cannot drift from the program. Without help2man (or when the program cannot run
# here) the install has no man page.
find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  set(man ${CMAKE_BINARY_DIR}/man/ropeshot.6.gz)
  add_custom_command(OUTPUT ${man}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:ropeshot> -DHELP2MAN=${HELP2MAN}
            -DINCLUDE=${CMAKE_SOURCE_DIR}/dist/ropeshot.h2m -DOUT=${man} -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ropeshot ${CMAKE_SOURCE_DIR}/dist/ropeshot.h2m ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake VERBATIM)
  add_custom_target(ropeshot_man ALL DEPENDS ${man})
  install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  message(STATUS "help2man not found: the install will have no man page")
endif()
