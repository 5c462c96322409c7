#include "wnt_dll/dio_function.h"

namespace zyn::dll {

const std::span<const PropertyRow<DioFunction>> kDioProperties{};

void DioFunction::Destroy(bool) { channel_ = nullptr; }

ResultCode DioFunction::Attach(KernelChannel& channel) {
  channel_ = &channel;
  return ResultOk;
}

ResultCode DioFunction::Reset(std::uint32_t) {
  if (channel_ == nullptr || !channel_->has_control()) return ResultNoControlAccess;
  return ResultOk;
}

ResultCode DioFunction::Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                                 std::uint32_t mode) {
  PropertyCall call{id, length, buffer, attribute, mode};
  return serve_property(kDioProperties, *this, call);
}

ResultCode DioFunction::EventGetHandle(EventId, ZynEventHandle* event) {
  if (event == nullptr) return ResultInvalidArgument;
  *event = 0;
  return ResultEventNotSupported;
}

ResultCode DioFunction::EventGetLastStatus(EventId, std::uint32_t*, std::uint32_t*) {
  return ResultEventNotSupported;
}

ResultCode DioFunction::EventClearFlag(EventId, std::uint32_t, std::uint32_t) {
  if (channel_ == nullptr || !channel_->has_control()) return ResultNoControlAccess;
  return ResultEventNotSupported;
}

ResultCode DioFunction::Open(std::int32_t, std::uint32_t) { return ResultFunctionNotSupported; }

}  // namespace zyn::dll
