/*
 * Records a driver's registry path and configuration. The owner's name is an ASCII narrowing of
 * the path. create_driver checks for passive level and an injected failure, then stores the config
 * and marks the driver created.
 */
#include "platform/kernel/driver.h"

#include "platform/kernel/object_impl.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// Replaces any character at or above 0x80 with '?', one character per code unit.
std::string narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

Driver::Impl::Impl(std::u16string path) : ResourceOwner("driver " + narrow(path)), registry_path(std::move(path)) {}

Driver::Driver(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Driver::~Driver() = default;

std::u16string_view Driver::registry_path() const { return impl_->registry_path; }

// The path argument is ignored; the path comes from the Impl that was built earlier.
nt::Status create_driver(Driver& driver, std::u16string_view, const DriverConfig& config) {
  require_passive("driver creation");
  if (take_injected_failure(FaultPoint::DriverCreate)) return nt::kInsufficientResources;
  driver.impl().config = config;
  driver.impl().created = true;
  return nt::kSuccess;
}

}  // namespace zyn::kf
