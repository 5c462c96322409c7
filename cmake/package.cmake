# What `cmake --install` puts in place beside the programs and the libraries:
# the driver module where the kernel host looks for it, the files a host
# application uses to find the library (pkg-config and a CMake package), the
# manual pages, bash completion and the sysusers.d entry of the group zyn.
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

if(TARGET Zyn48ios)
  install(TARGETS Zyn48ios LIBRARY DESTINATION ${ZYN_DRIVER_INSTALL_DIR})
endif()

if(TARGET Zyn48io)
  set(ZYN_PACKAGE_DIR "${CMAKE_CURRENT_BINARY_DIR}/package")
  # The pkg-config file finds the prefix from its own place, so an install under
  # another --prefix works as well; the RUNPATH it gives lets a host built with it
  # run from a prefix the dynamic loader does not search.
  file(RELATIVE_PATH ZYN_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zyn48io.pc.in ${ZYN_PACKAGE_DIR}/zyn48io.pc @ONLY)
  install(FILES ${ZYN_PACKAGE_DIR}/zyn48io.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  set(ZYN48IO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zyn48io)
  install(EXPORT Zyn48ioTargets NAMESPACE Zyn48io:: DESTINATION ${ZYN48IO_CMAKE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/Zyn48ioConfig.cmake.in
    ${ZYN_PACKAGE_DIR}/Zyn48ioConfig.cmake
    INSTALL_DESTINATION ${ZYN48IO_CMAKE_DIR})
  write_basic_package_version_file(${ZYN_PACKAGE_DIR}/Zyn48ioConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${ZYN_PACKAGE_DIR}/Zyn48ioConfig.cmake ${ZYN_PACKAGE_DIR}/Zyn48ioConfigVersion.cmake
    DESTINATION ${ZYN48IO_CMAKE_DIR})
endif()

# The group the kernel host's unit runs in, created by systemd-sysusers.
install(FILES ${PROJECT_SOURCE_DIR}/doc/sysusers.d/zyn.conf DESTINATION lib/sysusers.d)
