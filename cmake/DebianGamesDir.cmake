# Run by CPack between the install and the packing: moves the program from usr/bin to usr/games,
# where Debian keeps games.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr)
if(EXISTS ${root}/bin/ropeshot)
  file(MAKE_DIRECTORY ${root}/games)
  file(RENAME ${root}/bin/ropeshot ${root}/games/ropeshot)
  file(GLOB left ${root}/bin/*)
  if(NOT left)
    file(REMOVE_RECURSE ${root}/bin)
  endif()
endif()
