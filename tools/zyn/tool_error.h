#pragma once
// A failure the tool reports and ends with: a message, and the library's result
// code when the failure is one (its name and value are printed with it).
#include <optional>
#include <stdexcept>
#include <string>

#include "zyn48io.h"

namespace zyn::cli {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, std::optional<ZynResult> result = std::nullopt)
      : std::runtime_error(message), result_(result) {}
  const std::optional<ZynResult>& result() const { return result_; }

 private:
  std::optional<ZynResult> result_;
};

// A command line the tool cannot act on: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zyn::cli
