#pragma once
// What a command prints: readable text by default, one JSON document with --json.
#include <functional>
#include <iosfwd>

#include "json.h"

namespace zyn::cli {

struct Output {
  bool json = false;

  // Prints the document as JSON, or lets `readable` write the text form.
  void emit(const Json& document, const std::function<void(std::ostream&)>& readable) const;
};

}  // namespace zyn::cli
