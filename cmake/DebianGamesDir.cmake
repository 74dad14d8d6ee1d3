# Run by CPack between the install and the packing: moves the program from usr/bin to usr/games,
# where Debian keeps games, and drops the compiler's notes that stripping leaves in it, as
# Debian's own packaging tools do.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr)
if(EXISTS ${root}/bin/ropeshot)
  file(MAKE_DIRECTORY ${root}/games)
  file(RENAME ${root}/bin/ropeshot ${root}/games/ropeshot)
  file(GLOB left ${root}/bin/*)
  if(NOT left)
    file(REMOVE_RECURSE ${root}/bin)
  endif()
endif()
if(CPACK_STRIP_FILES AND EXISTS ${root}/games/ropeshot)
  find_program(STRIP_PROGRAM NAMES strip REQUIRED)
  execute_process(COMMAND ${STRIP_PROGRAM} --remove-section=.comment --remove-section=.note ${root}/games/ropeshot
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
