#include "wnt_dll/counter_function.h"

#include <algorithm>

#include "common/request_buffers.h"

namespace zyn::dll {

const std::span<const PropertyRow<CounterFunction>> kCounterProperties{};

void CounterFunction::Destroy(bool) { channel_ = nullptr; }

ResultCode CounterFunction::Attach(KernelChannel& channel) {
  channel_ = &channel;
  // The count bounds every channel range; the block is writable by any process.
  channel_count_ = std::min<std::uint32_t>(channel.shared_block()->CntrChannelCount, kArrayCapacity);
  return ResultOk;
}

ResultCode CounterFunction::Reset(std::uint32_t) {
  if (channel_ == nullptr || !channel_->has_control()) return ResultNoControlAccess;
  const CounterRange all{0, channel_count_};
  channel_->send(IOCTL_COUNTER_RESET, bytes_of(all));
  return ResultOk;
}

ResultCode CounterFunction::Property(std::uint32_t id, std::uint32_t* length, void* buffer,
                                     std::uint32_t* attribute, std::uint32_t mode) {
  PropertyCall call{id, length, buffer, attribute, mode};
  return serve_property(kCounterProperties, *this, call);
}

ResultCode CounterFunction::EventGetHandle(EventId, ZynEventHandle*) { return ResultFunctionNotSupported; }

ResultCode CounterFunction::EventGetLastStatus(EventId, std::uint32_t*, std::uint32_t*) {
  return ResultFunctionNotSupported;
}

ResultCode CounterFunction::EventClearFlag(EventId, std::uint32_t, std::uint32_t) {
  return ResultFunctionNotSupported;
}

ResultCode CounterFunction::Open(std::int32_t, std::uint32_t) { return ResultFunctionNotSupported; }

}  // namespace zyn::dll
