#pragma once
// What the library reads directly from the system database, all of it written
// by the driver under the product family's service key:
//   ...\KORVEX\MapEntry, value "<device number>": the path of the board's kernel device
//   ...\KORVEX\Device%03d, values "KernelKey" and "DeviceDesc"
//   ...\Services\<KernelKey>, value "ImagePath": the driver's file
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/result_code.h"

namespace zyn::dll {

// "SYSTEM\CurrentControlSet\Services\KORVEX\Device%03d".
std::u16string device_key_path(std::int32_t device_number);

// The kernel device path published for a device number: ResultConfigNotFound
// without a MapEntry key, ResultDeviceNotFound without a value for the number,
// ResultBufferTooSmall for a path over 512 bytes.
ResultCode read_map_entry(std::int32_t device_number, std::u16string& path);

// The board's description into the caller's buffer; `length` is the capacity
// in bytes and receives the value's length. A null buffer asks for the length.
ResultCode read_device_description(std::int32_t device_number, std::uint32_t& length, std::byte* buffer);

// The file of the board's kernel driver: the file name of its ImagePath in the
// system directory's "Drivers" folder. ResultConfigNotFound when a key or value
// is missing.
ResultCode read_driver_file(std::int32_t device_number, std::filesystem::path& file);

}  // namespace zyn::dll
