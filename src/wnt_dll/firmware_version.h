#pragma once
// Firmware version texts: the board's version as "a.b.c.d" and the comparison
// of a file's version text with it, component by component.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zyn::dll {

// "%d.%d.%d.%d" of bits 31-24, 23-16, 15-8 and 7-0.
std::string device_version_text(std::uint32_t firmware_version);

// The four components of a version text. The first starts at index 0; each
// further one after the next "." following the previous dot. A missing dot
// counts as index -1, so the component after it starts at index 0 again
// ("2.0.10" reads as 2, 0, 10, 2). Each component is read as a decimal
// integer after leading white space with an optional sign, up to the first
// other character; no digits read as 0.
std::array<std::int32_t, 4> version_components(std::string_view text);

enum class VersionOrder { Incompatible, NotNewer, Newer };

// Incompatible when the first components differ; otherwise Newer exactly
// when the file's remaining three components are greater in lexicographic order.
VersionOrder compare_versions(std::string_view file_version, std::string_view device_version);

}  // namespace zyn::dll
