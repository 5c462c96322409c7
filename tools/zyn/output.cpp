/*
 * Prints a command's result on stdout: one JSON line with --json, else the command's own text.
 */
#include "output.h"

#include <iostream>

namespace zyn::cli {

void Output::emit(const Json& document, const std::function<void(std::ostream&)>& readable) const {
  if (json) {
    std::cout << document.dump() << std::endl;
  } else {
    readable(std::cout);
    std::cout.flush();
  }
}

}  // namespace zyn::cli
