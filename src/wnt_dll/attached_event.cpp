#include "wnt_dll/attached_event.h"

#include "common/request_buffers.h"

namespace zyn::dll {

std::unique_ptr<user::Event> create_attached_event(RequestChannel& channel, EventId id) {
  std::unique_ptr<user::Event> event;
  if (user::Event::create(event) != win::kSuccess) return nullptr;
  const EventRecord record{id, 0, event->handle()};
  channel.send(IOCTL_EVENT_ATTACH, bytes_of(record));
  return event;
}

ZynEventHandle host_handle(const user::Event* event) {
  return event == nullptr ? 0 : static_cast<ZynEventHandle>(event->descriptor());
}

}  // namespace zyn::dll
