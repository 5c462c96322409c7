#pragma once
// Access rights of file objects and the access bits of request codes.
#include <cstdint>

namespace zyn::kf {

using AccessMask = std::uint32_t;

inline constexpr AccessMask kFileReadData = 0x0001;
inline constexpr AccessMask kFileWriteData = 0x0002;
inline constexpr AccessMask kFileAppendData = 0x0004;
inline constexpr AccessMask kFileReadEa = 0x0008;
inline constexpr AccessMask kFileWriteEa = 0x0010;
inline constexpr AccessMask kFileExecute = 0x0020;
inline constexpr AccessMask kFileReadAttributes = 0x0080;
inline constexpr AccessMask kFileWriteAttributes = 0x0100;
inline constexpr AccessMask kReadControl = 0x00020000;
inline constexpr AccessMask kSynchronize = 0x00100000;
inline constexpr AccessMask kGenericRead = 0x80000000;
inline constexpr AccessMask kGenericWrite = 0x40000000;
inline constexpr AccessMask kGenericExecute = 0x20000000;
inline constexpr AccessMask kGenericAll = 0x10000000;

inline constexpr AccessMask kFileGenericRead =
    kReadControl | kFileReadData | kFileReadAttributes | kFileReadEa | kSynchronize;
inline constexpr AccessMask kFileGenericWrite = kReadControl | kFileWriteData | kFileWriteAttributes |
                                                kFileWriteEa | kFileAppendData | kSynchronize;
inline constexpr AccessMask kFileGenericExecute = kReadControl | kFileReadAttributes | kFileExecute | kSynchronize;
inline constexpr AccessMask kFileAllAccess = 0x001F01FF;

// Replaces the generic rights of a desired access by the file rights they stand for.
constexpr AccessMask map_generic_file_access(AccessMask desired) {
  AccessMask mapped = desired & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if (desired & kGenericRead) mapped |= kFileGenericRead;
  if (desired & kGenericWrite) mapped |= kFileGenericWrite;
  if (desired & kGenericExecute) mapped |= kFileGenericExecute;
  if (desired & kGenericAll) mapped |= kFileAllAccess;
  return mapped;
}

// The access a request code demands of the handle it is sent on: its access
// bits (code >> 14 & 3) name read data (1) and write data (2).
constexpr AccessMask access_required_by(std::uint32_t code) {
  const std::uint32_t bits = (code >> 14) & 3u;
  AccessMask required = 0;
  if (bits & 1u) required |= kFileReadData;
  if (bits & 2u) required |= kFileWriteData;
  return required;
}

}  // namespace zyn::kf
