#include "wnt_sys/interrupt_object.h"

#include "wnt_sys/interrupt_service.h"

namespace zyn::sys {
namespace {

// The board needs nothing done when its interrupt is connected or disconnected.
nt::Status nothing_to_do(kf::Interrupt&, kf::Device&) { return nt::kSuccess; }

}  // namespace

nt::Status create_interrupt_object(DEVICE_EXTENSION& extension) {
  const kf::InterruptConfig config{&isr, &dpc, &nothing_to_do, &nothing_to_do, true};
  return kf::create_interrupt(*extension.Device, config, extension.InterruptObject);
}

}  // namespace zyn::sys
