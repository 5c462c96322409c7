/*
 * Runs a routine at passive level: directly when the caller is already there, otherwise through a
 * device work item whose KLIB_WORKITEM_CTX context holds the routine and both arguments, which
 * run_work_item calls with the item's parent before destroying the item.
 */
#include "wnt_sys/run_at_passive.h"

namespace zyn::sys {
namespace {

void run_work_item(kf::WorkItem& item) {
  const KLIB_WORKITEM_CTX context = item.context<KLIB_WORKITEM_CTX>();
  context.Routine(item.parent(), context.Arg1, context.Arg2);
  item.destroy();
}

}  // namespace

nt::Status run_at_passive(kf::Device& device, PassiveRoutine routine, std::uintptr_t arg1, std::uintptr_t arg2) {
  if (kf::current_irql() == kf::Irql::Passive) {
    routine(device, arg1, arg2);
    return nt::kSuccess;
  }
  kf::WorkItem* item = nullptr;
  const nt::Status status =
      kf::create_work_item(device, {&run_work_item, false}, kf::ContextType::of<KLIB_WORKITEM_CTX>(), item);
  if (!nt::is_success(status)) return status;
  // Filled before enqueue, because run_work_item copies this context as soon as the item runs.
  item->context<KLIB_WORKITEM_CTX>() = {routine, arg1, arg2};
  item->enqueue();
  return nt::kSuccess;
}

}  // namespace zyn::sys
