#pragma once
// What sends one device I/O control request to the board's driver. The kernel
// channel is the one real sender; transfers that cut a range into several
// requests are written against this interface.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ioctl_codes.h"
#include "common/result_code.h"

namespace zyn::dll {

class RequestChannel {
 public:
  // Sends a request and waits for it. An input or output span with an address
  // and no length sends nothing and answers ResultOk; an empty span without an
  // address means no buffer. `returned` receives the output byte count.
  virtual ResultCode send(IoctlCode code, std::span<const std::byte> input, std::span<std::byte> output,
                          std::uint32_t& returned) = 0;

  // The same when the caller does not need the byte count.
  ResultCode send(IoctlCode code, std::span<const std::byte> input, std::span<std::byte> output = {}) {
    std::uint32_t returned = 0;
    return send(code, input, output, returned);
  }

 protected:
  RequestChannel() = default;
  ~RequestChannel() = default;
  RequestChannel(const RequestChannel&) = default;
  RequestChannel& operator=(const RequestChannel&) = default;
};

// The bytes of a request buffer struct.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}
template <class T>
std::span<std::byte> writable_bytes_of(T& value) {
  return std::as_writable_bytes(std::span(&value, 1));
}

}  // namespace zyn::dll
