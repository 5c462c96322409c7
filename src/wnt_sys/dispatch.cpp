#include "wnt_sys/dispatch.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "wnt_sys/counter_requests.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/device_requests.h"
#include "wnt_sys/digital_io_requests.h"
#include "wnt_sys/event_requests.h"
#include "wnt_sys/flash_block_write.h"
#include "wnt_sys/flash_user_area.h"
#include "wnt_sys/mapping_requests.h"
#include "wnt_sys/raw_register_access.h"
#include "wnt_sys/registry_requests.h"
#include "wnt_sys/request_context.h"

namespace zyn::sys {
namespace {

// Which handles may send a request.
enum class Control : std::uint8_t {
  NotNeeded,
  Needed,              // without control access: 0xE000000F
  NeededAccessDenied,  // without control access: 0xC0000022
};

// One row per request code the board serves. The dispatcher checks, in this
// order: the exact code (any other code, including another device type,
// access or method, fails with 0xC0000010), control access, then the minimum
// input and output lengths, which fail with `short_status` or, when it is
// empty, with the framework's own status. Only then the handler runs.
struct RequestEntry {
  IoctlCode code;
  std::size_t min_input;
  std::size_t min_output;
  std::optional<nt::Status> short_status;
  Control control;
  RequestHandler handler;
};

// Requests that complete themselves: their routines check their own buffers.
nt::Status shared_block(RequestContext& context) {
  get_shared_block(context.request);
  context.hand_on();
  return nt::kSuccess;
}

nt::Status register_mappings(RequestContext& context) {
  get_register_mappings(context.request);
  context.hand_on();
  return nt::kSuccess;
}

// The registry requests and the location query need passive level: they are
// served by a work item, which completes them.
nt::Status registry_request(RequestContext& context) {
  dispatch_registry_request(*context.extension.Device, context.extension.Identity.DeviceNumber, context.request);
  context.hand_on();
  return nt::kSuccess;
}

constexpr std::optional<nt::Status> kFrameworkStatus = std::nullopt;
constexpr std::optional<nt::Status> kTooSmall = ResultBufferTooSmall;
constexpr std::optional<nt::Status> kOutOfRange = ResultOutOfRange;
constexpr std::optional<nt::Status> kUnsuccessful = nt::kUnsuccessful;

// The request table. A new request gets one row here, and its handler (of the
// form RequestHandler, request_context.h) lives in the file of its subject;
// the counter and flash mailbox requests add their rows below the digital
// input/output ones, with their handlers in counter_*.cpp and flash_*.cpp.
constexpr std::array kRequests{
    // Device level.
    RequestEntry{IOCTL_GET_SHARED_BLOCK, 0, 0, kFrameworkStatus, Control::NotNeeded, &shared_block},
    RequestEntry{IOCTL_GET_REGISTER_MAPPINGS, 0, 0, kFrameworkStatus, Control::NotNeeded, &register_mappings},
    RequestEntry{IOCTL_REG_VALUE_READ, 0, 0, kFrameworkStatus, Control::NotNeeded, &registry_request},
    RequestEntry{IOCTL_REG_VALUE_WRITE, 0, 0, kFrameworkStatus, Control::NotNeeded, &registry_request},
    RequestEntry{IOCTL_GET_LOCATION_INFO, 0, 0, kFrameworkStatus, Control::NotNeeded, &registry_request},
    RequestEntry{IOCTL_NOTIFY_PROPERTY_CHANGED, 0, 0, kFrameworkStatus, Control::NotNeeded, &notify_property_changed},
    RequestEntry{IOCTL_GET_EVENT_COUNTS, 0, sizeof(EventCountsOutput), kTooSmall, Control::NotNeeded,
                 &get_event_counts},
    RequestEntry{IOCTL_RESERVED_GET, kReservedGetMinInput, sizeof(ReservedGetOutput), kFrameworkStatus,
                 Control::NotNeeded, &reserved_get},
    RequestEntry{IOCTL_RESERVED_SET, kReservedSetMinInput, 0, kFrameworkStatus, Control::NeededAccessDenied,
                 &reserved_set},
    // Raw register access.
    RequestEntry{IOCTL_PHYS_READ, sizeof(PhysAddressHeader), 1, kTooSmall, Control::NotNeeded, &phys_read},
    RequestEntry{IOCTL_PHYS_WRITE, sizeof(PhysAddressHeader), 0, kTooSmall, Control::NotNeeded, &phys_write},
    // Events.
    RequestEntry{IOCTL_EVENT_ATTACH, 0, 0, kFrameworkStatus, Control::NotNeeded, &event_attach},
    RequestEntry{IOCTL_EVENT_DETACH, 0, 0, kFrameworkStatus, Control::NotNeeded, &event_detach},
    RequestEntry{IOCTL_DI_SNAP_START, sizeof(DiSnapStartInput), 0, kFrameworkStatus, Control::Needed,
                 &di_snap_start},
    RequestEntry{IOCTL_DI_SNAP_STOP, sizeof(DiSnapStopInput), 0, kFrameworkStatus, Control::Needed, &di_snap_stop},
    // Digital input/output.
    RequestEntry{IOCTL_DI_READ_PORTS, sizeof(PortRange), 0, kFrameworkStatus, Control::NotNeeded, &di_read_ports},
    RequestEntry{IOCTL_DO_READ_BACK_PORTS, sizeof(PortRange), 0, kFrameworkStatus, Control::NotNeeded,
                 &do_read_back_ports},
    RequestEntry{IOCTL_DO_WRITE_PORTS, sizeof(PortRange), 0, kFrameworkStatus, Control::Needed, &do_write_ports},
    RequestEntry{IOCTL_DIINT_SET_TRIG_EDGE, offsetof(DiintSetTrigEdgeInput, Edges), 0, kOutOfRange, Control::Needed,
                 &diint_set_trig_edge},
    RequestEntry{IOCTL_DI_SET_COS_ENABLED, kDiSetCosEnabledFixedLength, 0, kUnsuccessful, Control::Needed,
                 &di_set_cos_enabled},
    RequestEntry{IOCTL_DI_SET_PATTERN, offsetof(DiSetPatternInput, Bytes), 0, kUnsuccessful, Control::Needed,
                 &di_set_pattern},
    RequestEntry{IOCTL_DI_SET_FILTER, kDiSetFilterMinInput, 0, kTooSmall, Control::Needed, &di_set_filter},
    // Counters.
    RequestEntry{IOCTL_COUNTER_SET_PROPERTY, offsetof(CounterSetPropertyInput, Values), 0, kTooSmall, Control::Needed,
                 &counter_set_property},
    RequestEntry{IOCTL_COUNTER_START, kCounterStartMinInput, 0, kTooSmall, Control::Needed, &counter_start},
    RequestEntry{IOCTL_COUNTER_READ, sizeof(CounterReadInput), 0, kTooSmall, Control::NotNeeded, &counter_read},
    RequestEntry{IOCTL_COUNTER_RESET, sizeof(CounterRange), 0, kTooSmall, Control::Needed, &counter_reset},
    // Flash mailbox.
    RequestEntry{IOCTL_FLASH_WRITE_BLOCK, kFlashWriteBlockMinInput, sizeof(FlashWriteBlockOutput), kFrameworkStatus,
                 Control::Needed, &flash_write_block},
    RequestEntry{IOCTL_USER_AREA_WRITE, offsetof(UserAreaWriteInput, Data), 0, kUnsuccessful, Control::Needed,
                 &user_area_write},
    RequestEntry{IOCTL_USER_AREA_READ, sizeof(UserAreaReadInput), 0, kFrameworkStatus, Control::NotNeeded,
                 &user_area_read},
};

const RequestEntry* find_request(IoctlCode code) {
  const auto* entry =
      std::find_if(kRequests.begin(), kRequests.end(), [code](const RequestEntry& row) { return row.code == code; });
  return entry == kRequests.end() ? nullptr : entry;
}

nt::Status control_status(Control control) {
  return control == Control::NeededAccessDenied ? nt::kAccessDenied : ResultNoControlAccess;
}

// Hands the handler views of the request's whole input and output, after the
// row's minimum lengths were checked.
nt::Status retrieve_buffers(const RequestEntry& entry, std::size_t input_length, std::size_t output_length,
                            RequestContext& context) {
  if (entry.short_status && (input_length < entry.min_input || output_length < entry.min_output))
    return *entry.short_status;
  if (input_length > 0 || entry.min_input > 0) {
    std::span<std::byte> input;
    const nt::Status status = context.request.retrieve_input_buffer(entry.min_input, input);
    if (!nt::is_success(status)) return status;
    context.input = input;
  }
  if (output_length > 0 || entry.min_output > 0) {
    const nt::Status status = context.request.retrieve_output_buffer(entry.min_output, context.output);
    if (!nt::is_success(status)) return status;
  }
  return nt::kSuccess;
}

}  // namespace

void dispatch_device_control(kf::Queue& queue, kf::Request& request, std::size_t output_length,
                             std::size_t input_length, std::uint32_t code) {
  const RequestEntry* entry = find_request(code);
  if (entry == nullptr) {
    request.complete(nt::kInvalidDeviceRequest);
    return;
  }
  FILE_CONTEXT& file = file_context(request.file_object());
  if (entry->control != Control::NotNeeded && file.ControlAccess == 0) {
    request.complete(control_status(entry->control));
    return;
  }
  RequestContext context{device_extension(queue.device()), file, request, code, {}, {}, 0, false};
  nt::Status status = retrieve_buffers(*entry, input_length, output_length, context);
  if (nt::is_success(status)) status = entry->handler(context);
  if (context.handed_on) return;
  request.complete_with_information(status, nt::is_success(status) ? context.information : 0);
}

}  // namespace zyn::sys
