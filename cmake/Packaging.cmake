# The Debian package, made by CPack from the install rules (cmake/Install.cmake):
#   cpack -G DEB --config build/CPackConfig.cmake
# Its version is the project's; its library dependencies come from dpkg-shlibdeps, and the font
# family the game asks fontconfig for is added by hand, as no linker can see it.

set(ROPESHOT_PACKAGE_CONTACT "The Ropeshot developers <developers@ropeshot.org>"
    CACHE STRING "Maintainer of the Debian package")

# Every Debian package carries its copyright and a changelog; the changelog is made from the
# metainfo's release notes, so the notes of a release are written once.
install(FILES dist/copyright DESTINATION ${ROPESHOT_INSTALL_DOCDIR})
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  set(metainfo ${CMAKE_SOURCE_DIR}/dist/${ROPESHOT_APP_ID}.metainfo.xml)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/dist/make_changelog.py ${metainfo}
            ${ROPESHOT_PACKAGE_CONTACT} ${changelog}
    DEPENDS ${metainfo} ${CMAKE_SOURCE_DIR}/dist/make_changelog.py VERBATIM)
  add_custom_target(ropeshot_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${ROPESHOT_INSTALL_DOCDIR})
else()
  message(STATUS "python3 not found: the install will have no changelog")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ropeshot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ROPESHOT_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "physics puzzle game with a bow, arrows and ropes")
# Lines of the long description stay within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "In each of 280 levels a boy hangs from ropes, or stands on a ledge, among"
  "spikes, hanging saws, springs, moving boards, gunmen and bears. Drag away from"
  "the bow to aim and let go to shoot: an arrow that hits a rope removes the whole"
  "rope, and whatever hung from it falls. Get the boy to the goal without letting"
  "him die; the fewer arrows you use, the more stars you earn.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://ropeshot.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only the library's symbols, and every symbol the store calls is older than
# the SQL it runs (STRICT tables), so the SQLite version the store needs is named here as well;
# dpkg requires both, and the later one decides.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libsqlite3-0 (>= ${ROPESHOT_SQLITE_MIN_VERSION})")
# Debian keeps games' programs in /usr/games. The program finds its content from wherever it
# lies (../share/ropeshot), so the package moves it there after the install.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianGamesDir.cmake)

include(CPack)

# The suite builds the package, checks it with lintian, installs it into a root of its own, plays
# it from there and removes it (tests/package/test_package.py). Not in the sanitizer builds: they
# test the same code, and nobody ships their program. Called with the rest of the tests.
function(ropeshot_package_test)
  if(Python3_FOUND AND NOT ROPESHOT_SANITIZE AND NOT ROPESHOT_FUZZ)
    add_test(NAME package.deb
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/test_package.py --build-dir ${CMAKE_BINARY_DIR}
              --source-dir ${CMAKE_SOURCE_DIR} --version ${PROJECT_VERSION})
    set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 900)
  endif()
endfunction()
