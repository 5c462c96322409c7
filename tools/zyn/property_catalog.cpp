#include "property_catalog.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "text.h"
#include "tool_error.h"
#include "zyn48io.h"

namespace zyn::cli {

namespace {

using enum ObjectKind;
using enum ValueForm;

constexpr std::array kCatalog{
    PropertyInfo{"device-number", ZYN_PROP_DEVICE_NUMBER, Device, Int32, false, "the board's device number"},
    PropertyInfo{"device-kind", ZYN_PROP_DEVICE_KIND, Device, Int32, false, "the handle kind of a device (2)"},
    PropertyInfo{"description", ZYN_PROP_DESCRIPTION, Device, Text, true,
                 "the board's description (write with --stored)"},
    PropertyInfo{"product-id", ZYN_PROP_PRODUCT_ID, Device, UInt32, false, "the product identifier (2067)"},
    PropertyInfo{"board-id", ZYN_PROP_BOARD_ID, Device, UInt32, false, "the board-identifier switch"},
    PropertyInfo{"board-version", ZYN_PROP_BOARD_VERSION, Device, Text, false, "the board's firmware version"},
    PropertyInfo{"driver-version", ZYN_PROP_DRIVER_VERSION, Device, Text, false, "the driver's version"},
    PropertyInfo{"library-version", ZYN_PROP_LIBRARY_VERSION, Device, Text, false, "the library's version"},
    PropertyInfo{"location", ZYN_PROP_LOCATION, Device, Text, false, "where the board sits on its bus"},
    PropertyInfo{"base-addresses", ZYN_PROP_BASE_ADDRESSES, Device, Addresses, false,
                 "the physical address of each register window"},
    PropertyInfo{"interrupt", ZYN_PROP_INTERRUPT, Device, UInt32, false, "the board's interrupt"},
    PropertyInfo{"device-events", ZYN_PROP_DEVICE_EVENTS, Device, Int32List, false, "the device's event identifiers"},
    PropertyInfo{"init-on-load", ZYN_PROP_INIT_ON_LOAD, Device, UInt32, false,
                 "whether the DO ports take their initial state at start (stored)"},

    PropertyInfo{"channel-number-max", 26, Dio, Int32, false, "the highest DI channel number"},
    PropertyInfo{"diint-trig-edge-choices", 85, Dio, Bytes, false, "the trigger edges allowed (1 rising, 2 falling)"},
    PropertyInfo{"diint-channel-map", 86, Dio, Bytes, false, "1 at each DI channel with an interrupt"},
    PropertyInfo{"di-cos-channel-map", 88, Dio, Bytes, false, "1 at each DI channel with status-change detection"},
    PropertyInfo{"di-pm-channel-map", 89, Dio, Bytes, false, "1 at each DI channel with pattern matching"},
    PropertyInfo{"di-snap-event-ids", 90, Dio, Int32List, false, "the events that take DI snapshots"},
    PropertyInfo{"diint-trig-edge", 124, Dio, Bytes, true, "per DI channel: the interrupt's edge, 1 rising, 2 falling"},
    PropertyInfo{"di-cos-ch-enabled", 126, Dio, Bytes, true, "per DI channel: 1 = status-change detection on"},
    PropertyInfo{"di-pm-ch-enabled", 127, Dio, Bytes, true, "per DI channel: 1 = part of the pattern match"},
    PropertyInfo{"di-pm-ports-val", 128, Dio, Bytes, true, "per pattern-match port: the pattern"},
    PropertyInfo{"do-port-init-state", 129, Dio, Bytes, true, "per DO port: the state at start (stored only)"},
    PropertyInfo{"di-inverse-ports", 354, Dio, Bytes, true, "per DI port: the inversion mask of DI reads"},

    PropertyInfo{"cntr-resolution", 23, Counter, Int32, false, "the counters' width in bits"},
    PropertyInfo{"cntr-channel-number-max", 26, Counter, Int32, false, "the highest counter channel number"},
    PropertyInfo{"cntr-functions-ch0", 174, Counter, Int32List, false, "the functions counter 0 runs"},
    PropertyInfo{"cntr-functions-ch1", 175, Counter, Int32List, false, "the functions counter 1 runs"},
    PropertyInfo{"cntr-po-hi-period", 285, Counter, Seconds, false, "per counter: the pulse output's high period"},
    PropertyInfo{"cntr-po-lo-period", 286, Counter, Seconds, false, "per counter: the pulse output's low period"},
    PropertyInfo{"cntr-po-hi-period-range", 308, Counter, PeriodRange, false, "the pulse output's high period range"},
    PropertyInfo{"cntr-po-lo-period-range", 309, Counter, PeriodRange, false, "the pulse output's low period range"},
    PropertyInfo{"cntr-ec-clk-polarity", 290, Counter, Words, true,
                 "per counter: event counting's clock polarity, 1 positive, 0 negative"},
    PropertyInfo{"cntr-ec-gate-polarity", 291, Counter, Words, true,
                 "per counter: event counting's gate polarity, 1 positive, 0 negative"},
    PropertyInfo{"cntr-ec-gate-enabled", 292, Counter, Words, true, "per counter: 1 = event counting is gated"},
    PropertyInfo{"cntr-po-gate-enabled", 311, Counter, Words, true, "per counter: 1 = the pulse output is gated"},
    PropertyInfo{"cntr-po-gate-polarity", 312, Counter, Words, true,
                 "per counter: the pulse output's gate polarity, 1 or 0"},
};

std::string folded(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::span<const PropertyInfo> property_catalog() { return kCatalog; }

std::string_view object_name(ObjectKind object) {
  switch (object) {
    case Device: return "device";
    case Dio: return "dio";
    case Counter: return "counter";
  }
  return "device";
}

std::optional<PropertyInfo> find_property(std::string_view name_or_id, std::optional<ObjectKind> object) {
  const bool numeric = !name_or_id.empty() && std::isdigit(static_cast<unsigned char>(name_or_id[0]));
  if (numeric) {
    const auto id = static_cast<std::uint32_t>(parse_unsigned(name_or_id, 0xFFFFFFFF, "property"));
    const ObjectKind where = object.value_or(Device);
    for (const PropertyInfo& info : kCatalog)
      if (info.id == id && info.object == where) return info;
    return std::nullopt;
  }
  const std::string wanted = folded(name_or_id);
  for (const PropertyInfo& info : kCatalog)
    if (folded(info.name) == wanted && (!object || info.object == *object)) return info;
  return std::nullopt;
}

}  // namespace zyn::cli
