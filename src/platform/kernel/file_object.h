#pragma once
// File objects: one per open handle of a device, with a typed context.
//
// The create callback receives the create request (its parameters carry the
// desired access, generic rights already mapped to file rights) and completes
// it itself; a failed create leaves no file object behind and no close follows.
// The close callback runs when the handle is closed (or its process dies), in
// the context of the process that opened it, once no request on the file is
// in the dispatch routine any more (and none enters after it). Neither callback is synchronised
// by the framework: both run at passive level and take the device lock
// themselves where they touch shared state.
#include <functional>
#include <memory>

#include "platform/kernel/access.h"
#include "platform/kernel/context.h"

namespace zyn::kf {

class Device;
class FileObject;
class Process;
class Request;

struct FileObjectConfig {
  std::function<void(Device&, Request&, FileObject&)> create;
  std::function<void(FileObject&)> close;
  ContextType context;
};

class FileObject {
 public:
  class Impl;  // framework side
  explicit FileObject(std::unique_ptr<Impl> impl);
  ~FileObject();
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  template <class T>
  T& context() {
    return context_storage().get<T>();
  }

  Device& device() const;
  // The process that opened the file.
  Process& process() const;
  AccessMask granted_access() const;

  Impl& impl() const { return *impl_; }

 private:
  Context& context_storage();

  std::unique_ptr<Impl> impl_;
};

}  // namespace zyn::kf
