#include "wnt_sys/dispatch.h"

#include "common/ioctl_codes.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/mapping_requests.h"
#include "wnt_sys/registry_requests.h"

namespace zyn::sys {

void dispatch_device_control(kf::Queue& queue, kf::Request& request, std::size_t, std::size_t,
                             std::uint32_t code) {
  DEVICE_EXTENSION& extension = device_extension(queue.device());
  if (is_registry_request(code)) {
    dispatch_registry_request(queue.device(), extension.Identity.DeviceNumber, request);
    return;
  }
  switch (code) {
    case IOCTL_GET_SHARED_BLOCK: get_shared_block(request); return;
    case IOCTL_GET_REGISTER_MAPPINGS: get_register_mappings(request); return;
    default: request.complete(nt::kInvalidDeviceRequest); return;
  }
}

}  // namespace zyn::sys
