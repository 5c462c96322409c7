# Renders a manual page with every groff warning on (cmake -P); any warning or
# error fails, naming the page and what groff said.
# Variables: PAGE
find_program(GROFF groff REQUIRED)
execute_process(COMMAND ${GROFF} -ww -z -man "${PAGE}"
                RESULT_VARIABLE status ERROR_VARIABLE warnings OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE} does not render cleanly (status ${status}):\n${warnings}")
endif()
