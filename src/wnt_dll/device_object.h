#pragma once
// The device object (handle kind 2): one per successful ZynDeviceOpen. It owns
// the kernel channel to the board's driver, the board's property-changed
// event, and embeds the board's digital-I/O and counter function objects,
// whose handles are the addresses of these members.
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/user/event.h"
#include "wnt_dll/counter_function.h"
#include "wnt_dll/dio_function.h"
#include "wnt_dll/kernel_channel.h"
#include "wnt_dll/library_object.h"
#include "wnt_dll/property.h"

namespace zyn::dll {

class DeviceObject final : public LibraryObject {
 public:
  DeviceObject() : LibraryObject(kKindDevice) {}

  void Destroy(bool free_memory) override;
  ResultCode Attach(KernelChannel& channel) override;
  ResultCode Reset(std::uint32_t reload) override;
  ResultCode Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                      std::uint32_t mode) override;
  ResultCode EventGetHandle(EventId id, ZynEventHandle* event) override;
  ResultCode EventGetLastStatus(EventId id, std::uint32_t* status, std::uint32_t* extra) override;
  ResultCode EventClearFlag(EventId id, std::uint32_t reserved1, std::uint32_t reserved2) override;
  ResultCode Open(std::int32_t device_number, std::uint32_t access_mode) override;

  // The driver's occurrence and signal counts of the property-changed event.
  ResultCode EventCounts(EventId id, std::uint64_t* occurrences, std::uint64_t* signals);
  ResultCode GetFuncHandle(std::uint32_t function_type, std::uint32_t index, ZynHandle* function);
  ResultCode ReadPorts(std::uint32_t address, std::uint32_t count, void* buffer);
  ResultCode WritePorts(std::uint32_t address, std::uint32_t count, const void* buffer);
  ResultCode ReadUserArea(std::uint32_t tag, std::uint32_t length, void* buffer);
  ResultCode WriteUserArea(std::uint32_t tag, std::uint32_t length, const void* data);

  KernelChannel& channel() { return channel_; }
  // The board's shared block (valid once Open succeeded).
  const DEVICE_SHARED_DATA& block() const { return *channel_.shared_block(); }
  // The number the board was opened by.
  std::int32_t device_number() const { return device_number_; }

 private:
  KernelChannel channel_;
  // Guards the first creation of the device event: threads asking at once get one event.
  std::mutex event_lock_;
  std::unique_ptr<user::Event> device_event_;
  DioFunction dio_;
  CounterFunction counter_;
  std::int32_t device_number_ = -1;
};

// The identifiers the device object serves.
extern const std::span<const PropertyRow<DeviceObject>> kDeviceProperties;

}  // namespace zyn::dll
