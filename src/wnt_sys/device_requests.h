#pragma once
// Device-level requests without board access: IOCTL_NOTIFY_PROPERTY_CHANGED,
// IOCTL_GET_EVENT_COUNTS, IOCTL_RESERVED_GET and IOCTL_RESERVED_SET.
#include "wnt_sys/request_context.h"

namespace zyn::sys {

// Signals the property-changed event of every handle that attached one.
nt::Status notify_property_changed(RequestContext& context);
// Answers the occurrence and signal counts of every event index.
nt::Status get_event_counts(RequestContext& context);
// Answers two zero words.
nt::Status reserved_get(RequestContext& context);
// Accepts and does nothing.
nt::Status reserved_set(RequestContext& context);

}  // namespace zyn::sys
