#pragma once
// The digital input/output requests: port reads and writes through the driver,
// and the stored DI interrupt edge, status-change, pattern and filter settings.
#include "wnt_sys/request_context.h"

namespace zyn::sys {

nt::Status di_read_ports(RequestContext& context);
nt::Status do_read_back_ports(RequestContext& context);
nt::Status do_write_ports(RequestContext& context);
nt::Status diint_set_trig_edge(RequestContext& context);
nt::Status di_set_cos_enabled(RequestContext& context);
nt::Status di_set_pattern(RequestContext& context);
nt::Status di_set_filter(RequestContext& context);

}  // namespace zyn::sys
