#pragma once
// The event requests: attaching and detaching a handle's event objects, and
// arming and disarming the DI interrupt sources with their snapshot ranges.
#include "wnt_sys/request_context.h"

namespace zyn::sys {

nt::Status event_attach(RequestContext& context);
nt::Status event_detach(RequestContext& context);
nt::Status di_snap_start(RequestContext& context);
nt::Status di_snap_stop(RequestContext& context);

}  // namespace zyn::sys
