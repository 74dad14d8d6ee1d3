# Writes the gzipped man page of `ropeshot` (section 6, games) with help2man.
#   cmake -DPROGRAM=path/to/ropeshot -DHELP2MAN=help2man -DINCLUDE=dist/ropeshot.h2m -DOUT=ropeshot.6.gz
#         -P cmake/ManPage.cmake
# The page's COMMANDS section holds each subcommand's own --help, found from the list the
# program prints, so a new subcommand shows up without editing anything here.

get_filename_component(bindir ${PROGRAM} DIRECTORY)
get_filename_component(outdir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${outdir})
# Run as plain `ropeshot` from PATH, so the usage lines name the command and not the build tree.
set(ENV{PATH} "${bindir}:$ENV{PATH}")

execute_process(COMMAND ropeshot --help OUTPUT_VARIABLE top RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ropeshot --help failed (${rc})")
endif()
string(REGEX MATCH "\nSubcommands:\n(.*)" subcommand_block "${top}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" names "\n${CMAKE_MATCH_1}")
if(NOT names)
  message(FATAL_ERROR "ropeshot --help lists no subcommands:\n${top}")
endif()

set(commands "[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  execute_process(COMMAND ropeshot ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ropeshot ${name} --help failed (${rc})")
  endif()
  # roff: a backslash is written \e, and a line must not start with a control character.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(STRIP "${help}" help)
  string(APPEND commands ".SS \"ropeshot ${name}\"\n.nf\n${help}\n.fi\n")
endforeach()
set(generated ${outdir}/commands.h2m)
file(WRITE ${generated} "${commands}")

set(page ${outdir}/ropeshot.6)
execute_process(
  COMMAND ${HELP2MAN} --no-info --section 6 --include ${INCLUDE} --include ${generated} --output ${page}
          ropeshot
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc})")
endif()
execute_process(COMMAND gzip -9nc INPUT_FILE ${page} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed (${rc})")
endif()
