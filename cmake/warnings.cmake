# Warnings for every target of the project: zyn_warnings is linked by each component.
add_library(zyn_warnings INTERFACE)
target_compile_options(zyn_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough)
if(ZYN_WARNINGS_AS_ERRORS)
  target_compile_options(zyn_warnings INTERFACE -Werror)
endif()
