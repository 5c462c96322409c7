/*
 * Writes each call as one "zyn-kernel: " prefixed line to stderr. The text is built before
 * locking, so the static mutex covers only the write and flush and keeps lines from this process's
 * threads whole.
 */
#include "platform/kernel/host/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace zyn::khost {

void log(std::string_view line) {
  static std::mutex mutex;
  const std::string text = "zyn-kernel: " + std::string(line) + "\n";
  std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zyn::khost
