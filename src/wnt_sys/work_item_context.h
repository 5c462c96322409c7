#pragma once
// KLIB_WORKITEM_CTX: the context of a work item of the passive-level runner.
#include <cstdint>

#include "platform/kernel/framework.h"

namespace zyn::sys {

using PassiveRoutine = void (*)(kf::Device& device, std::uintptr_t arg1, std::uintptr_t arg2);

struct KLIB_WORKITEM_CTX {
  PassiveRoutine Routine = nullptr;
  std::uintptr_t Arg1 = 0;
  std::uintptr_t Arg2 = 0;
};

}  // namespace zyn::sys
