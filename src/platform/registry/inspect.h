#pragma once
// Readable views of the system database, shared by the inspection commands.
// Paths are local-machine paths ("SYSTEM\CurrentControlSet\..."); a leading
// "\REGISTRY\MACHINE" or "HKEY_LOCAL_MACHINE" is accepted too, and "/" may be
// used in place of "\". Each function writes its view to out and returns 0, or
// writes one line to err and returns 1.
#include <ostream>
#include <string_view>

#include "platform/registry/database.h"

namespace zyn::reg {

// The subkey names of a key, one per line.
int list_keys(Database& db, std::string_view path, std::ostream& out, std::ostream& err);
// The values of a key, one per line: name, type, data (text as text, numbers in
// decimal and hex, bytes in hex).
int show_values(Database& db, std::string_view path, std::ostream& out, std::ostream& err);
// A key and all its subkeys in the classic registry-file form.
int export_tree(Database& db, std::string_view path, std::ostream& out, std::ostream& err);

}  // namespace zyn::reg
