#include "wnt_sys/interrupt_service.h"

namespace zyn::sys {

bool isr(kf::Interrupt&, std::uint32_t) { return false; }

void dpc(kf::Interrupt&, kf::Device&) {}

}  // namespace zyn::sys
