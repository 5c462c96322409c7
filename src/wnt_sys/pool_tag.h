#pragma once
// The tag of every pool allocation the driver makes.
#include "platform/kernel/pool.h"

namespace zyn::sys {

inline constexpr kf::PoolTag kDriverPoolTag{"REGP"};

}  // namespace zyn::sys
