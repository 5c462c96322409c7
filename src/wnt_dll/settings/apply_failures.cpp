/*
 * A process-wide atomic counter of apply failures that any thread may raise and read.
 */
#include "wnt_dll/settings/apply_failures.h"

#include <atomic>

namespace zyn::settings {

namespace {
std::atomic<std::uint32_t> failures{0};
}  // namespace

void count_apply_failure() { failures.fetch_add(1); }
std::uint32_t apply_failures() { return failures.load(); }

}  // namespace zyn::settings
