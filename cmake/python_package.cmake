# The Python binding, installed where Debian's Python looks for packages of a
# prefix (P/lib/python3/dist-packages), with _installed.py naming the package's
# library folder relative to the binding: Python run with that folder on its
# path (PYTHONPATH for a prefix Python does not search) finds the library of
# the same prefix without ZYN_LIBRARY_PATH, and the tree can be moved.
include_guard(GLOBAL)

set(ZYN_PYTHON_INSTALL_DIR "lib/python3/dist-packages/zyn48io")
file(GLOB ZYN_PYTHON_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/python/zyn48io/*.py")
list(FILTER ZYN_PYTHON_SOURCES EXCLUDE REGEX "/_installed\\.py$")
install(FILES ${ZYN_PYTHON_SOURCES} "${PROJECT_SOURCE_DIR}/python/zyn48io/py.typed"
  DESTINATION ${ZYN_PYTHON_INSTALL_DIR})
zyn_relative_install_path(ZYN_PYTHON_TO_LIBDIR "${ZYN_PYTHON_INSTALL_DIR}" "${CMAKE_INSTALL_LIBDIR}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/python/_installed.py"
  "\"\"\"Written at installation: the library folder of the package this binding uses, relative to it.\"\"\"\n"
  "LIBRARY_FOLDER = \"${ZYN_PYTHON_TO_LIBDIR}\"\n")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/python/_installed.py" DESTINATION ${ZYN_PYTHON_INSTALL_DIR})
