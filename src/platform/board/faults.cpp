/*
 * Maps each fault kind to the name an operator channel sets it by, and maps a name back to its
 * kind. Both directions search the same table, so a name and its kind always agree.
 */
#include "platform/board/faults.h"

#include <array>
#include <utility>

namespace zyn::board {
namespace {

constexpr std::array<std::pair<FaultKind, std::string_view>, 7> kNames{{
    {FaultKind::FlashNeverReady, "flash-never-ready"},
    {FaultKind::FlashFailWrites, "flash-fail-writes"},
    {FaultKind::WindowMissing, "window-missing"},
    {FaultKind::WrongSignature, "wrong-signature"},
    {FaultKind::WrongKind, "wrong-kind"},
    {FaultKind::InterruptStorm, "interrupt-storm"},
    {FaultKind::SpuriousInterrupt, "spurious-interrupt"},
}};

}  // namespace

// A kind not in the table gives "unknown", and a name not in the table gives no kind.
std::string_view fault_name(FaultKind kind) {
  for (const auto& [k, name] : kNames)
    if (k == kind) return name;
  return "unknown";
}

std::optional<FaultKind> fault_kind_from_name(std::string_view name) {
  for (const auto& [kind, n] : kNames)
    if (n == name) return kind;
  return std::nullopt;
}

}  // namespace zyn::board
