#include "platform/kernel/kernel_file.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

nt::Status open_kernel_file(std::u16string_view path, AccessMask desired_access, std::uint32_t share_access,
                            FileHandle& file) {
  require_passive("kernel file open");
  Kernel& kernel = Kernel::current();
  // The opened device's callbacks act for that device, not for the caller's.
  ActingFor acting(&kernel.system_process(), nullptr);
  return kernel.io().create_file(kernel.system_process(), path, desired_access, share_access, file);
}

}  // namespace zyn::kf
