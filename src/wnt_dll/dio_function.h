#pragma once
// The digital-I/O function of a board (handle kind 5), embedded in its device
// object and attached to the device's kernel channel when the board opens.
#include "wnt_dll/kernel_channel.h"
#include "wnt_dll/library_object.h"
#include "wnt_dll/property.h"

namespace zyn::dll {

class DioFunction final : public LibraryObject {
 public:
  DioFunction() = default;

  void Destroy(bool free_memory) override;
  ResultCode Attach(KernelChannel& channel) override;
  ResultCode Reset(std::uint32_t reload) override;
  HandleKind Kind() const override { return kKindDio; }
  ResultCode Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                      std::uint32_t mode) override;
  ResultCode EventGetHandle(EventId id, ZynEventHandle* event) override;
  ResultCode EventGetLastStatus(EventId id, std::uint32_t* status, std::uint32_t* extra) override;
  ResultCode EventClearFlag(EventId id, std::uint32_t reserved1, std::uint32_t reserved2) override;
  ResultCode Open(std::int32_t device_number, std::uint32_t access_mode) override;

  KernelChannel* channel() const { return channel_; }

 private:
  KernelChannel* channel_ = nullptr;
};

// The identifiers the digital-I/O function serves.
extern const std::span<const PropertyRow<DioFunction>> kDioProperties;

}  // namespace zyn::dll
