# Writes the gzipped changelog of the installed documentation from the metainfo's release notes.
#   cmake -DAPPSTREAMCLI=appstreamcli -DMETAINFO=dist/<id>.metainfo.xml -DOUT=changelog.gz
#         -P cmake/Changelog.cmake

get_filename_component(outdir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${outdir})
set(text ${outdir}/changelog)
execute_process(COMMAND ${APPSTREAMCLI} metainfo-to-news --format text ${METAINFO} ${text} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "appstreamcli metainfo-to-news failed (${rc})")
endif()
execute_process(COMMAND gzip -9nc INPUT_FILE ${text} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed (${rc})")
endif()
