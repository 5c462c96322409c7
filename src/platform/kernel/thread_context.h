#pragma once
// Framework-internal: what the calling thread is doing for whom. Each thread
// has its interrupt level, the process it acts for, the owner its allocations
// count against, and the request it is dispatching (whose completion is handed
// back only once the dispatch routine returned and the locks are released).
#include "platform/kernel/irql.h"

namespace zyn::kf {

class Process;
class ResourceOwner;
class Request;

struct ThreadContext {
  Irql irql = Irql::Passive;
  Process* process = nullptr;
  ResourceOwner* owner = nullptr;
  Request* dispatching = nullptr;
};

ThreadContext& this_thread_context();

// Sets the process and owner of the calling thread for a scope.
class ActingFor {
 public:
  ActingFor(Process* process, ResourceOwner* owner);
  ~ActingFor();
  ActingFor(const ActingFor&) = delete;
  ActingFor& operator=(const ActingFor&) = delete;

 private:
  Process* process_;
  ResourceOwner* owner_;
};

}  // namespace zyn::kf
