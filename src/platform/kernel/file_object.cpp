/*
 * Holds the framework side of a file object: the device and process it belongs to, the access
 * granted at create, and a context built from the owning device's file_objects context setting.
 * The public accessors only forward to it.
 */
#include "platform/kernel/file_object.h"

#include "platform/kernel/object_impl.h"

namespace zyn::kf {

FileObject::Impl::Impl(Device& owner_device, Process& owner_process, AccessMask granted_access)
    : device(owner_device),
      process(owner_process),
      granted(granted_access),
      context(owner_device.impl().file_objects.context),
      reference(owner_device) {}

FileObject::FileObject(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileObject::~FileObject() = default;

Context& FileObject::context_storage() { return impl_->context; }
Device& FileObject::device() const { return impl_->device; }
Process& FileObject::process() const { return impl_->process; }
AccessMask FileObject::granted_access() const { return impl_->granted; }

}  // namespace zyn::kf
