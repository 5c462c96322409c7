# Writes a manual page from its template (cmake -P), filling in what the
# sources already describe:
#   @VERSION@       the package version
#   @HELP@          PROGRAM --help
#   @COMMANDS@      PROGRAM <command> --help for each of COMMANDS (nested
#                   commands given as "kernel board")
#   @PROPERTIES@    the catalog's properties, with their identifiers from HEADER
#   @EVENTS@        the catalog's events
#   @ENTRY_POINTS@  the function declarations of HEADERS, with the comments above them
# Variables: TEMPLATE OUTPUT VERSION [PROGRAM] [COMMANDS] [CATALOG HEADER] [HEADERS]
# (COMMANDS and HEADERS '|'-separated)
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/catalog.cmake")
# Lists arrive '|'-separated: a command may hold spaces ("kernel start").
string(REPLACE "|" ";" COMMANDS "${COMMANDS}")
string(REPLACE "|" ";" HEADERS "${HEADERS}")

# Text shown as it stands: roff's escape character and control characters at a
# line's start made literal.
function(roff_literal text out_var)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(help_of words out_var)
  separate_arguments(arguments UNIX_COMMAND "${words}")
  execute_process(COMMAND "${PROGRAM}" ${arguments} --help
                  OUTPUT_VARIABLE help ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${words} --help failed (${status}): ${error}")
  endif()
  # The program names itself by the path it was started with: the page names it plainly.
  get_filename_component(name "${PROGRAM}" NAME)
  string(REPLACE "${PROGRAM}" "${name}" help "${help}")
  roff_literal("${help}" help)
  set(${out_var} "${help}" PARENT_SCOPE)
endfunction()

set(HELP "")
if(PROGRAM)
  help_of("" HELP)
  set(HELP ".nf\n${HELP}.fi")
endif()

set(COMMAND_SECTIONS "")
foreach(command IN LISTS COMMANDS)
  help_of("${command}" help)
  string(APPEND COMMAND_SECTIONS ".SS zyn ${command}\n.nf\n${help}.fi\n")
endforeach()
string(REGEX REPLACE "\n$" "" COMMANDS "${COMMAND_SECTIONS}")

set(PROPERTIES "")
set(EVENTS "")
if(CATALOG)
  file(STRINGS "${HEADER}" definitions REGEX "^#define ZYN_PROP_")
  foreach(definition IN LISTS definitions)
    if(definition MATCHES "^#define (ZYN_PROP_[A-Z0-9_]+) +([0-9]+)u")
      set(id_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(access_read "read only")
  set(access_write "writable; --stored for the stored copy")
  set(access_stored-write "written to the stored copy only (--stored)")
  set(access_stored "a stored setting only: get and set with --stored")
  zyn_catalog_read("${CATALOG}" property_entries event_entries)
  foreach(entry IN LISTS property_entries)
    zyn_catalog_fields("${entry}" p name macro object form access unit help)
    if(NOT DEFINED id_${p_macro})
      message(FATAL_ERROR "${HEADER} does not define ${p_macro} (property ${p_name})")
    endif()
    set(unit "")
    if(p_unit)
      set(unit " (${p_unit})")
    endif()
    roff_literal("${p_help}" help)
    string(APPEND PROPERTIES ".TP\n.B ${p_name}\n${p_object} property ${id_${p_macro}}, ${access_${p_access}}: ${help}${unit}.\n")
  endforeach()
  foreach(entry IN LISTS event_entries)
    zyn_catalog_fields("${entry}" e name macro object base step count help)
    if(e_count EQUAL 1)
      set(ids "identifier ${e_base}")
    else()
      math(EXPR last "${e_count} - 1")
      string(REGEX REPLACE ".*:" "" k "${e_name}")
      set(ids "identifier ${e_base} + ${e_step} \\(mu ${k}, ${k} = 0..${last}")
    endif()
    roff_literal("${e_help}" help)
    string(APPEND EVENTS ".TP\n.B ${e_name}\n${e_object} event, ${ids}: ${help}.\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" PROPERTIES "${PROPERTIES}")
  string(REGEX REPLACE "\n$" "" EVENTS "${EVENTS}")
endif()

# Each declaration of a header (ZYN_API ... ; or a typedef of an entry point)
# with the comment just above it.
set(ENTRY_POINTS "")
string(ASCII 1 end_mark)
foreach(header IN LISTS HEADERS)
  file(READ "${header}" text)
  # Semicolons separate CMake list items: the declarations' ends are marked otherwise.
  string(REPLACE ";" "${end_mark}" text "${text}")
  string(REGEX MATCHALL "(/\\*[^*]*(\\*[^/][^*]*)*\\*/\n)?(ZYN_API |typedef ZynResult \\(\\*|uint32_t Zyn|void\\* Zyn|const char\\* Zyn|void Zyn)[^${end_mark}]*${end_mark}"
         declarations "${text}")
  foreach(declaration IN LISTS declarations)
    string(REPLACE "${end_mark}" ";" declaration "${declaration}")
    string(REPLACE "ZYN_API " "" declaration "${declaration}")
    roff_literal("${declaration}" declaration)
    string(APPEND ENTRY_POINTS ".PP\n.nf\n${declaration}\n.fi\n")
  endforeach()
endforeach()
string(REGEX REPLACE "\n$" "" ENTRY_POINTS "${ENTRY_POINTS}")

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
