/*
 * Holds the table of properties the tool knows and looks them up. Each entry ties a command-line
 * name to an identifier from zyn48io.h, the object that answers it (device, DIO or counter), the
 * form its bytes take, whether it may be written, and a one-line summary. find_property searches
 * the table either by identifier on one object or by name, with case and '_' against '-' folded.
 * object_name gives the word printed for an object.
 */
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

// The table's order is the order property_catalog hands out and the order name lookups try.
// cntr-channel-number-max reuses ZYN_PROP_CHANNEL_NUMBER_MAX on Counter, so that identifier alone
// names two entries and only the object tells them apart.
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

    PropertyInfo{"channel-number-max", ZYN_PROP_CHANNEL_NUMBER_MAX, Dio, Int32, false, "the highest DI channel number"},
    PropertyInfo{"dio-fixed-bytes", ZYN_PROP_DIO_FIXED_BYTES, Dio, Bytes, false, "two fixed bytes: 2, 0"},
    PropertyInfo{"diint-trig-edge-choices", ZYN_PROP_DIINT_TRIG_EDGE_CHOICES, Dio, Bytes, false, "the trigger edges allowed (1 rising, 2 falling)"},
    PropertyInfo{"diint-channel-map", ZYN_PROP_DIINT_CHANNEL_MAP, Dio, Channels, false, "1 at each DI channel with an interrupt"},
    PropertyInfo{"di-cos-channel-map", ZYN_PROP_DI_COS_CHANNEL_MAP, Dio, Channels, false, "1 at each DI channel with status-change detection"},
    PropertyInfo{"di-pm-channel-map", ZYN_PROP_DI_PM_CHANNEL_MAP, Dio, Channels, false, "1 at each DI channel with pattern matching"},
    PropertyInfo{"di-snap-event-ids", ZYN_PROP_DI_SNAP_EVENT_IDS, Dio, Int32List, false, "the events that take DI snapshots"},
    PropertyInfo{"diint-trig-edge", ZYN_PROP_DIINT_TRIG_EDGE, Dio, Channels, true, "per DI channel: the interrupt's edge, 1 rising, 2 falling"},
    PropertyInfo{"di-cos-ch-enabled", ZYN_PROP_DI_COS_CH_ENABLED, Dio, Channels, true, "per DI channel: 1 = status-change detection on"},
    PropertyInfo{"di-pm-ch-enabled", ZYN_PROP_DI_PM_CH_ENABLED, Dio, Channels, true, "per DI channel: 1 = part of the pattern match"},
    PropertyInfo{"di-pm-ports-val", ZYN_PROP_DI_PM_PORTS_VAL, Dio, Bytes, true, "per pattern-match port: the pattern"},
    PropertyInfo{"do-port-init-state", ZYN_PROP_DO_PORT_INIT_STATE, Dio, Bytes, true, "per DO port: the state at start (stored only)"},
    PropertyInfo{"di-inverse-ports", ZYN_PROP_DI_INVERSE_PORTS, Dio, Bytes, true, "per DI port: the inversion mask of DI reads"},

    PropertyInfo{"cntr-resolution", ZYN_PROP_CNTR_RESOLUTION, Counter, Int32, false, "the counters' width in bits"},
    PropertyInfo{"cntr-channel-number-max", ZYN_PROP_CHANNEL_NUMBER_MAX, Counter, Int32, false, "the highest counter channel number"},
    PropertyInfo{"cntr-functions-ch0", ZYN_PROP_CNTR_FUNCTIONS_CH0, Counter, Int32List, false, "the functions counter 0 runs"},
    PropertyInfo{"cntr-functions-ch1", ZYN_PROP_CNTR_FUNCTIONS_CH1, Counter, Int32List, false, "the functions counter 1 runs"},
    PropertyInfo{"cntr-fixed-zero", ZYN_PROP_CNTR_FIXED_ZERO, Counter, Int32, false, "always 0"},
    PropertyInfo{"cntr-po-hi-period", ZYN_PROP_CNTR_PO_HI_PERIOD, Counter, Seconds, false, "per counter: the pulse output's high period"},
    PropertyInfo{"cntr-po-lo-period", ZYN_PROP_CNTR_PO_LO_PERIOD, Counter, Seconds, false, "per counter: the pulse output's low period"},
    PropertyInfo{"cntr-po-hi-period-range", ZYN_PROP_CNTR_PO_HI_PERIOD_RANGE, Counter, PeriodRange, false, "the pulse output's high period range"},
    PropertyInfo{"cntr-po-lo-period-range", ZYN_PROP_CNTR_PO_LO_PERIOD_RANGE, Counter, PeriodRange, false, "the pulse output's low period range"},
    PropertyInfo{"cntr-ec-clk-polarity-choices", ZYN_PROP_CNTR_EC_CLK_POLARITY_CHOICES, Counter, Int32List, false,
                 "the clock polarities event counting allows"},
    PropertyInfo{"cntr-ec-gate-polarity-choices", ZYN_PROP_CNTR_EC_GATE_POLARITY_CHOICES, Counter, Int32List, false,
                 "the gate polarities event counting allows"},
    PropertyInfo{"cntr-ec-gate-enabled-choices", ZYN_PROP_CNTR_EC_GATE_ENABLED_CHOICES, Counter, Int32List, false,
                 "the gate settings event counting allows"},
    PropertyInfo{"cntr-po-gate-enabled-choices", ZYN_PROP_CNTR_PO_GATE_ENABLED_CHOICES, Counter, Int32List, false,
                 "the gate settings the pulse output allows"},
    PropertyInfo{"cntr-po-gate-polarity-choices", ZYN_PROP_CNTR_PO_GATE_POLARITY_CHOICES, Counter, Int32List, false,
                 "the gate polarities the pulse output allows"},
    PropertyInfo{"cntr-ec-clk-polarity", ZYN_PROP_CNTR_EC_CLK_POLARITY, Counter, Words, true,
                 "per counter: event counting's clock polarity, 1 positive, 0 negative"},
    PropertyInfo{"cntr-ec-gate-polarity", ZYN_PROP_CNTR_EC_GATE_POLARITY, Counter, Words, true,
                 "per counter: event counting's gate polarity, 1 positive, 0 negative"},
    PropertyInfo{"cntr-ec-gate-enabled", ZYN_PROP_CNTR_EC_GATE_ENABLED, Counter, Words, true, "per counter: 1 = event counting is gated"},
    PropertyInfo{"cntr-po-gate-enabled", ZYN_PROP_CNTR_PO_GATE_ENABLED, Counter, Words, true, "per counter: 1 = the pulse output is gated"},
    PropertyInfo{"cntr-po-gate-polarity", ZYN_PROP_CNTR_PO_GATE_POLARITY, Counter, Words, true,
                 "per counter: the pulse output's gate polarity, 1 or 0"},
};

// Normalizes a name for comparison: underscores become dashes and letters become lower case, so
// DI_COS_CH_ENABLED and di-cos-ch-enabled both fold to di-cos-ch-enabled.
std::string folded(std::string_view text) {
  std::string out;
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (const char c : text) out += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// A view over the static table, valid for the whole run of the program.
std::span<const PropertyInfo> property_catalog() { return kCatalog; }

std::string_view object_name(ObjectKind object) {
  switch (object) {
    case Device: return "device";
    case Dio: return "dio";
    case Counter: return "counter";
  }
  // Reached only for a value outside the three enumerators, such as one cast from an integer; it
  // falls back to device.
  return "device";
}

// A first character that is a digit selects lookup by identifier; anything else is looked up by
// name. No match gives an empty result.
std::optional<PropertyInfo> find_property(std::string_view name_or_id, std::optional<ObjectKind> object) {
  // An empty text counts as a name; it folds to an empty string, which no entry's name equals.
  const bool numeric = !name_or_id.empty() && std::isdigit(static_cast<unsigned char>(name_or_id[0]));
  if (numeric) {
    // The identifier may take the full unsigned 32-bit range.
    const auto id = static_cast<std::uint32_t>(parse_unsigned(name_or_id, 0xFFFFFFFF, "property"));
    // Without an object an identifier is looked for on the device only, so finding cntr-resolution
    // by number needs the counter object.
    const ObjectKind where = object.value_or(Device);
    for (const PropertyInfo& info : kCatalog)
      if (info.id == id && info.object == where) return info;
    return std::nullopt;
  }
  // Folded once here, while each entry's name is folded anew for every comparison.
  const std::string wanted = folded(name_or_id);
  for (const PropertyInfo& info : kCatalog)
    if (folded(info.name) == wanted && (!object || info.object == *object)) return info;
  return std::nullopt;
}

}  // namespace zyn::cli
