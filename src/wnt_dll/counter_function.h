#pragma once
// The counter function of a board (handle kind 6), embedded in its device
// object and attached to the device's kernel channel when the board opens.
#include "wnt_dll/kernel_channel.h"
#include "wnt_dll/library_object.h"
#include "wnt_dll/property.h"

namespace zyn::dll {

class CounterFunction final : public LibraryObject {
 public:
  CounterFunction() = default;

  void Destroy(bool free_memory) override;
  ResultCode Attach(KernelChannel& channel) override;
  ResultCode Reset(std::uint32_t reload) override;
  HandleKind Kind() const override { return kKindCounter; }
  ResultCode Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                      std::uint32_t mode) override;
  // A counter has no events: each answers ResultFunctionNotSupported.
  ResultCode EventGetHandle(EventId id, ZynEventHandle* event) override;
  ResultCode EventGetLastStatus(EventId id, std::uint32_t* status, std::uint32_t* extra) override;
  ResultCode EventClearFlag(EventId id, std::uint32_t reserved1, std::uint32_t reserved2) override;
  ResultCode Open(std::int32_t device_number, std::uint32_t access_mode) override;

  KernelChannel* channel() const { return channel_; }
  std::uint32_t channel_count() const { return channel_count_; }

 private:
  KernelChannel* channel_ = nullptr;
  std::uint32_t channel_count_ = 0;
};

// The identifiers the counter function serves.
extern const std::span<const PropertyRow<CounterFunction>> kCounterProperties;

}  // namespace zyn::dll
