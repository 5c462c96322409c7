#pragma once
// The kernel host's admin channel as the platform commands reach it, and the
// boards on it named by device number or by bus:slot.
#include <memory>
#include <string>

#include "platform/kernel/host/admin_client.h"

namespace zyn::cli {

// The admin channel of the state directory's kernel host; ToolError when none runs.
std::unique_ptr<khost::AdminClient> connect_admin();

// The bus address ("1:4.0") of a board given as a device number or as bus:slot[.function].
std::string board_address(khost::AdminClient& admin, const std::string& target);

}  // namespace zyn::cli
