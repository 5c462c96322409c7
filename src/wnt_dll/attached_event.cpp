/*
 * Creates an event for the host, attaches it in the driver to an event identifier, and turns an
 * event object into the descriptor the host receives as its handle.
 */
#include "wnt_dll/attached_event.h"

#include "common/request_buffers.h"
#include "wnt_dll/platform_error.h"

namespace zyn::dll {

ResultCode create_attached_event(RequestChannel& channel, EventId id, std::unique_ptr<user::Event>& event) {
  const win::ErrorCode error = user::Event::create(event);
  // When creation fails, nothing is sent to the driver and `event` is not used.
  if (error != win::kSuccess) return map_platform_error(error);
  const EventRecord record{id, 0, event->handle()};
  channel.send(IOCTL_EVENT_ATTACH, bytes_of(record));
  return ResultOk;
}

ZynEventHandle host_handle(const user::Event* event) {
  return event == nullptr ? 0 : static_cast<ZynEventHandle>(event->descriptor());
}

}  // namespace zyn::dll
