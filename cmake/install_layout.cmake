# Where the package's files go and how its programs and libraries find each
# other: always relative to their own place ($ORIGIN), never by a path fixed at
# configure time, so `cmake --install build --prefix P` works for any P and the
# installed tree can be moved. The build tree keeps the same shape for the
# libraries: every shared library sits in <build>/lib, the driver module in
# <build>/lib/zyn48, as they do under P/lib.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(ZYN_BUILD_LIBDIR "${PROJECT_BINARY_DIR}/lib")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${ZYN_BUILD_LIBDIR}")
set(ZYN_DRIVER_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/zyn48")
set(ZYN_DRIVER_BUILD_DIR "${ZYN_BUILD_LIBDIR}/zyn48")

# zyn_relative_install_path(<var> <from> <to>): the path from one folder of the
# prefix to a file or folder of the prefix ("bin" -> "sbin/zyn-kernel" gives
# "../sbin/zyn-kernel").
function(zyn_relative_install_path var from to)
  file(RELATIVE_PATH relative "/prefix/${from}" "/prefix/${to}")
  set(${var} "${relative}" PARENT_SCOPE)
endfunction()

# zyn_install_shared_library(<target> [EXPORT]): a shared library of the
# package in the library folder, with a versioned SONAME and a RUNPATH of its own
# folder; with EXPORT also in the CMake package Zyn48io.
function(zyn_install_shared_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "EXPORT" "" "")
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  if(ARG_EXPORT)
    install(TARGETS ${target} EXPORT Zyn48ioTargets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  else()
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endfunction()

# zyn_install_program(<target> <destination>): a program installed into
# <destination> (CMAKE_INSTALL_BINDIR or CMAKE_INSTALL_SBINDIR), finding the
# package's libraries relative to itself.
function(zyn_install_program target destination)
  zyn_relative_install_path(to_libdir "${destination}" "${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
endfunction()
