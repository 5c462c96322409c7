// A second process for the registry tests: writes or reads values in a state
// directory and reports on stdout.
//   set DIR KERNEL_PATH NAME NUMBER   create the key and store the number
//   get DIR HIVE_PATH NAME            print the stored number
//   flood DIR TAG COUNT               write numbers 0.. (COUNT 0: until killed) under
//                                     SYSTEM\Flood\TAG\Key<n/16>, value V<n>, printing
//                                     each n once its write has returned
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/database.h"

namespace {

using zyn::reg::Database;
using zyn::reg::Disposition;
using zyn::reg::Key;

std::u16string widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

int fail(const char* what, unsigned code) {
  std::fprintf(stderr, "%s failed: 0x%08X\n", what, code);
  return 1;
}

int set(Database& db, const char* path, const char* name, const char* number) {
  Key key;
  if (auto s = db.open_key(widen(path), Disposition::kOpenOrCreate, key); s != zyn::nt::kSuccess) return fail("open", s);
  const auto data = zyn::reg::number_data(static_cast<std::uint32_t>(std::strtoul(number, nullptr, 0)));
  if (auto s = db.set_value(key, widen(name), zyn::reg::kNumber, data); s != zyn::nt::kSuccess) return fail("set", s);
  return 0;
}

int get(Database& db, const char* path, const char* name) {
  Key key;
  if (auto e = db.open_machine_key(widen(path), key); e != zyn::win::kSuccess) return fail("open", e);
  zyn::reg::Bytes buffer(4);
  zyn::reg::ValueInfo info;
  if (auto e = db.query_machine_value(key, widen(name), buffer, info); e != zyn::win::kSuccess) return fail("query", e);
  std::printf("%u\n", zyn::reg::number_from_data(buffer).value_or(0));
  return 0;
}

int flood(Database& db, const char* tag, unsigned long count) {
  for (unsigned long n = 0; count == 0 || n < count; ++n) {
    const auto path = "\\REGISTRY\\MACHINE\\SYSTEM\\Flood\\" + std::string(tag) + "\\Key" + std::to_string(n / 16);
    Key key;
    if (auto s = db.open_key(widen(path), Disposition::kOpenOrCreate, key); s != zyn::nt::kSuccess) {
      return fail("open", s);
    }
    const auto data = zyn::reg::number_data(static_cast<std::uint32_t>(n));
    if (auto s = db.set_value(key, widen("V" + std::to_string(n)), zyn::reg::kNumber, data); s != zyn::nt::kSuccess) {
      return fail("set", s);
    }
    std::printf("%lu\n", n);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string_view command = argv[1];
  Database db(argv[2]);
  if (command == "set" && argc == 6) return set(db, argv[3], argv[4], argv[5]);
  if (command == "get" && argc == 5) return get(db, argv[3], argv[4]);
  if (command == "flood" && argc == 5) return flood(db, argv[3], std::strtoul(argv[4], nullptr, 10));
  return 2;
}
