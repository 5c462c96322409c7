#pragma once
// The board's device class in the system database: the class its driver
// service installs the board under, and the library entry that serves the
// board's property pages in a device manager.
//
// Installing the driver service writes the class key
//   \REGISTRY\MACHINE\SYSTEM\CurrentControlSet\Control\Class\<class GUID>
// with "Class" (the class name), "ClassDesc" (how a device manager titles the
// class) and "EnumPropPages32" ("<library>,<entry>"), and names the class in the
// service key's "ClassGUID".
#include <string_view>

namespace zyn {

inline constexpr std::u16string_view kBoardClassGuidText = u"{3B6E1F2A-7C4D-4E59-A608-6608D0A0C1A5}";
inline constexpr std::u16string_view kBoardClassName = u"DataAcquisition";
inline constexpr std::u16string_view kBoardClassDescription = u"Data acquisition boards";

// The library the board's key names in "DriverName", and its property-page provider.
inline constexpr std::u16string_view kLibraryName = u"Zyn48io.DLL";
inline constexpr std::u16string_view kPropertyPageProviderEntry = u"ZynSysPropPageProvider";

inline constexpr std::u16string_view kClassKeyRoot = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\";
inline constexpr std::u16string_view kClassValueName = u"Class";
inline constexpr std::u16string_view kClassDescriptionValue = u"ClassDesc";
inline constexpr std::u16string_view kPropertyPagesValue = u"EnumPropPages32";
inline constexpr std::u16string_view kServiceClassValue = u"ClassGUID";

}  // namespace zyn
