# The catalog of properties and events (doc/catalog.txt): one source for the
# names, objects, forms, units and help texts that zyn's command line and the
# manual pages show. Usable from a project and from a script (cmake -P).
include_guard(GLOBAL)

# zyn_catalog_read(<file> <properties-var> <events-var>): the catalog's lines,
# each entry a string of '|'-separated fields (the kind field dropped).
function(zyn_catalog_read file properties_var events_var)
  file(STRINGS "${file}" lines)
  set(properties "")
  set(events "")
  # Seven fields after the kind (CMake's expressions have no {n}).
  set(field "[^|]*")
  set(seven "(${field}\\|${field}\\|${field}\\|${field}\\|${field}\\|${field}\\|${field})")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^property\\|${seven}$")
      list(APPEND properties "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^event\\|${seven}$")
      list(APPEND events "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${file}: a line of the catalog has the wrong form: ${line}")
    endif()
  endforeach()
  set(${properties_var} "${properties}" PARENT_SCOPE)
  set(${events_var} "${events}" PARENT_SCOPE)
endfunction()

# zyn_catalog_fields(<entry> <prefix> <name>...): sets <prefix>_<name> to each field in turn.
macro(zyn_catalog_fields entry prefix)
  string(REPLACE "|" ";" _zyn_fields "${entry}")
  set(_zyn_index 0)
  foreach(_zyn_name ${ARGN})
    list(GET _zyn_fields ${_zyn_index} ${prefix}_${_zyn_name})
    math(EXPR _zyn_index "${_zyn_index} + 1")
  endforeach()
endmacro()

function(zyn_catalog_cpp_text text out_var)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out_var} "\"${text}\"" PARENT_SCOPE)
endfunction()

# zyn_catalog_generate_cpp(<catalog> <output>): the catalog as C++ rows for
# zyn, with a static_assert tying each identifier to the public header.
function(zyn_catalog_generate_cpp catalog output)
  zyn_catalog_read("${catalog}" properties events)
  set(access_read "Read")
  set(access_write "Write")
  set(access_stored-write "StoredWrite")
  set(access_stored "Stored")
  set(rows "")
  foreach(entry IN LISTS properties)
    zyn_catalog_fields("${entry}" p name macro object form access unit help)
    if(NOT DEFINED access_${p_access})
      message(FATAL_ERROR "${catalog}: property ${p_name} has the unknown access '${p_access}'")
    endif()
    string(SUBSTRING "${p_object}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${p_object}" 1 -1 rest)
    zyn_catalog_cpp_text("${p_help}" help)
    string(APPEND rows "    PropertyInfo{\"${p_name}\", ${p_macro}, ObjectKind::${first}${rest}, ValueForm::${p_form}, "
                       "PropertyAccess::${access_${p_access}}, \"${p_unit}\", ${help}},\n")
  endforeach()
  set(event_rows "")
  set(checks "")
  foreach(entry IN LISTS events)
    zyn_catalog_fields("${entry}" e name macro object base step count help)
    string(SUBSTRING "${e_object}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${e_object}" 1 -1 rest)
    string(REGEX REPLACE ":.*" "" prefix "${e_name}")
    zyn_catalog_cpp_text("${e_help}" help)
    string(APPEND event_rows "    EventFamily{\"${prefix}\", \"${e_name}\", ${e_base}u, ${e_step}u, ${e_count}u, "
                             "ObjectKind::${first}${rest}, ${help}},\n")
    if(e_count EQUAL 1)
      string(APPEND checks "static_assert(${e_macro} == ${e_base}u, \"${e_name}\");\n")
    else()
      string(APPEND checks "static_assert(${e_macro}(0) == ${e_base}u && ${e_macro}(1) == ${e_base}u + ${e_step}u, \"${e_name}\");\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT [=[
// Generated from doc/catalog.txt by cmake/catalog.cmake: edit the catalog, not this file.
inline constexpr PropertyInfo kPropertyRows[] = {
@rows@};

inline constexpr EventFamily kEventRows[] = {
@event_rows@};

@checks@]=])
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${catalog}")
endfunction()
