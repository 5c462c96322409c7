/* Zyn48io: the library a data-acquisition host loads to drive TMQ-6608RX boards.
 *
 * The host finds the library through the board's registry key (value "DriverName"),
 * loads it, calls DriverInitialize to receive the table of entry points and then
 * drives every board through handles:
 *
 *   ZynHandle device = NULL;
 *   if (ZynDeviceOpen(0, 1, &device) == ZYN_RESULT_OK) {
 *     ZynHandle dio = NULL;
 *     ZynDeviceGetFuncHandle(device, ZYN_KIND_DIO, 0, &dio);
 *     ...
 *     ZynDeviceClose(device);
 *   }
 *
 * Every entry point returns a ZynResult. An entry point that takes a handle tests
 * it first and answers ZYN_RESULT_BAD_HANDLE for a null handle or one of the wrong
 * kind, touching nothing else. Function handles belong to their device and become
 * invalid when the device is closed.
 */
#ifndef ZYN48IO_H
#define ZYN48IO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZYN48IO_BUILDING)
#define ZYN_API __attribute__((visibility("default")))
#else
#define ZYN_API
#endif

/* The version of the package this header belongs to. */
#define ZYN48IO_VERSION_MAJOR 1
#define ZYN48IO_VERSION_MINOR 0
#define ZYN48IO_VERSION_PATCH 0
#define ZYN48IO_VERSION ((ZYN48IO_VERSION_MAJOR << 16) | (ZYN48IO_VERSION_MINOR << 8) | ZYN48IO_VERSION_PATCH)

typedef uint32_t ZynResult;
/* The address of a library object: a device or one of its function objects. */
typedef void* ZynHandle;
/* An event: its file descriptor, widened to pointer width; 0 means no event.
 * The board signals it when the event occurs; it resets itself when a waiter
 * consumes the signal. The descriptor is readable while the event is signalled,
 * so a host can
 *   - wait for it with a timeout:
 *       struct pollfd entry = {(int)event, POLLIN, 0};
 *       if (poll(&entry, 1, timeout_ms) == 1) {
 *         uint64_t signals;
 *         read((int)event, &signals, sizeof signals);   consumes the signal
 *       }
 *   - or put it in its own event loop (poll, epoll, select, or a GUI toolkit's
 *     descriptor watch) and read 8 bytes from it when it turns readable.
 * A read that finds no signal fails with EAGAIN (another waiter took it). The
 * descriptor belongs to the library: the host must not close it, and it is
 * closed when the device is closed. It is 3 or above, never a standard stream,
 * even in a host started with its standard streams closed. */
typedef intptr_t ZynEventHandle;

/* Result codes. */
#define ZYN_RESULT_OK                      0x00000000u
#define ZYN_RESULT_WARN_ADJUSTED           0xA0000001u
#define ZYN_RESULT_BAD_HANDLE              0xE0000000u
#define ZYN_RESULT_OUT_OF_RANGE            0xE0000001u
#define ZYN_RESULT_NO_MEMORY               0xE0000004u
#define ZYN_RESULT_INVALID_ARGUMENT        0xE0000005u
#define ZYN_RESULT_BUFFER_TOO_SMALL        0xE0000006u
#define ZYN_RESULT_DATA_TOO_LONG           0xE0000007u
#define ZYN_RESULT_FUNCTION_NOT_SUPPORTED  0xE0000008u
#define ZYN_RESULT_EVENT_NOT_SUPPORTED     0xE0000009u
#define ZYN_RESULT_PROPERTY_NOT_SUPPORTED  0xE000000Au
#define ZYN_RESULT_PROPERTY_READ_ONLY      0xE000000Bu
#define ZYN_RESULT_ADDRESS_NOT_MAPPED      0xE000000Du
#define ZYN_RESULT_VALUE_NOT_ALLOWED       0xE000000Eu
#define ZYN_RESULT_NO_CONTROL_ACCESS       0xE000000Fu
#define ZYN_RESULT_CONTROL_ACCESS_TAKEN    0xE0000010u
#define ZYN_RESULT_INCOMPATIBLE            0xE0000012u
#define ZYN_RESULT_DEVICE_NOT_FOUND        0xE0000015u
#define ZYN_RESULT_WRONG_BOARD             0xE0000016u
#define ZYN_RESULT_CONFIG_NOT_FOUND        0xE0000017u
#define ZYN_RESULT_CHANNEL_BUSY            0xE0000019u
#define ZYN_RESULT_BOARD_COMMAND_FAILED    0xE000001Cu
#define ZYN_RESULT_BOARD_REPLY_MISMATCH    0xE000001Du
#define ZYN_RESULT_SYSTEM_ERROR            0xE000FFFFu

/* Handle kinds, also the function types of ZynDeviceGetFuncHandle. */
#define ZYN_KIND_DEVICE   2u
#define ZYN_KIND_DIO      5u
#define ZYN_KIND_COUNTER  6u

/* Access modes of ZynDeviceOpen: reading only, or with control of the board. */
#define ZYN_OPEN_READ_ONLY  0u
#define ZYN_OPEN_CONTROL    1u

/* Event identifiers: the property-changed event of a device; the DI interrupt
 * of interrupt channel k, the status change of DI port k and the pattern match
 * of DI port k (served by the digital-I/O function). */
#define ZYN_EVENT_PROPERTY_CHANGED      2u
#define ZYN_EVENT_DI_INTERRUPT(k)       (12u + 8u * (k))
#define ZYN_EVENT_DI_STATUS_CHANGE(k)   (268u + (k))
#define ZYN_EVENT_DI_PATTERN_MATCH(k)   (300u + (k))

/* Counter functions that ZynDeviceGetFuncHandle's counter function starts. */
#define ZYN_COUNTER_EVENT_COUNTING       2u
#define ZYN_COUNTER_TIMER_PULSE          4u
#define ZYN_COUNTER_FREQUENCY_MEASURE    5u
#define ZYN_COUNTER_PULSE_WIDTH_INPUT    6u

/* Device property identifiers. */
#define ZYN_PROP_DEVICE_NUMBER    0u   /* int32 */
#define ZYN_PROP_DEVICE_KIND      1u   /* int32, 2 */
#define ZYN_PROP_DESCRIPTION      2u   /* UTF-16 text; writable (stored copy) */
#define ZYN_PROP_PRODUCT_ID       8u   /* uint32 */
#define ZYN_PROP_BOARD_ID         9u   /* uint32, the board-identifier switch */
#define ZYN_PROP_BOARD_VERSION    10u  /* UTF-16 text: the hardware information, not the firmware version */
#define ZYN_PROP_DRIVER_VERSION   11u  /* UTF-16 text */
#define ZYN_PROP_LIBRARY_VERSION  12u  /* UTF-16 text */
#define ZYN_PROP_LOCATION         13u  /* UTF-16 text */
#define ZYN_PROP_BASE_ADDRESSES   14u  /* uint64 per register window */
#define ZYN_PROP_INTERRUPT        15u  /* uint32 */
#define ZYN_PROP_DEVICE_EVENTS    18u  /* int32 list */
#define ZYN_PROP_INIT_ON_LOAD     20u  /* uint32, stored value */

/* Property identifiers of both function kinds. */
#define ZYN_PROP_CHANNEL_NUMBER_MAX  26u  /* int32: the highest DI channel or counter channel */

/* Digital-I/O function property identifiers. A channel byte holds one DI channel
 * (channel 8p + j is bit j of port p); a port byte one port. */
#define ZYN_PROP_DIO_FIXED_BYTES          82u   /* 2 bytes: 2, 0 */
#define ZYN_PROP_DIINT_TRIG_EDGE_CHOICES  85u   /* bytes: 1 (rising), 2 (falling) */
#define ZYN_PROP_DIINT_CHANNEL_MAP        86u   /* channel bytes: 1 at each interrupt-capable channel */
#define ZYN_PROP_DI_COS_CHANNEL_MAP       88u   /* channel bytes of the status-change ports */
#define ZYN_PROP_DI_PM_CHANNEL_MAP        89u   /* channel bytes of the pattern-match ports */
#define ZYN_PROP_DI_SNAP_EVENT_IDS        90u   /* int32 list: the events that take snapshots */
#define ZYN_PROP_DIINT_TRIG_EDGE          124u  /* channel bytes: edge of each interrupt channel */
#define ZYN_PROP_DI_COS_CH_ENABLED        126u  /* channel bytes: 1 = change raises the event */
#define ZYN_PROP_DI_PM_CH_ENABLED         127u  /* channel bytes: 1 = compared */
#define ZYN_PROP_DI_PM_PORTS_VAL          128u  /* port bytes: the pattern of each port */
#define ZYN_PROP_DO_PORT_INIT_STATE       129u  /* 16 bytes read, DO port bytes written; stored copy only */
#define ZYN_PROP_DI_INVERSE_PORTS         354u  /* port bytes: inversion mask of each DI port */

/* Counter function property identifiers. Channel words: one uint32 per counter
 * channel; channel doubles: one double per channel. */
#define ZYN_PROP_CNTR_RESOLUTION                 23u   /* int32 32 */
#define ZYN_PROP_CNTR_FUNCTIONS_CH0              174u  /* 3 x int32: 2, 5, 6 */
#define ZYN_PROP_CNTR_FUNCTIONS_CH1              175u  /* 3 x int32: 2, 5, 6 */
#define ZYN_PROP_CNTR_FIXED_ZERO                 213u  /* int32 0 */
#define ZYN_PROP_CNTR_PO_HI_PERIOD               285u  /* channel doubles, seconds */
#define ZYN_PROP_CNTR_PO_LO_PERIOD               286u  /* channel doubles, seconds */
#define ZYN_PROP_CNTR_EC_CLK_POLARITY_CHOICES    287u
#define ZYN_PROP_CNTR_EC_GATE_POLARITY_CHOICES   288u
#define ZYN_PROP_CNTR_EC_GATE_ENABLED_CHOICES    289u
#define ZYN_PROP_CNTR_EC_CLK_POLARITY            290u  /* channel words: 1 positive, 0 negative */
#define ZYN_PROP_CNTR_EC_GATE_POLARITY           291u  /* channel words: 1 positive, 0 negative */
#define ZYN_PROP_CNTR_EC_GATE_ENABLED            292u  /* channel words: 1 enabled */
#define ZYN_PROP_CNTR_PO_GATE_ENABLED_CHOICES    306u
#define ZYN_PROP_CNTR_PO_GATE_POLARITY_CHOICES   307u
#define ZYN_PROP_CNTR_PO_HI_PERIOD_RANGE         308u  /* int32 5, int32 0, double shortest, double longest */
#define ZYN_PROP_CNTR_PO_LO_PERIOD_RANGE         309u
#define ZYN_PROP_CNTR_PO_GATE_ENABLED            311u  /* channel words: 1 enabled */
#define ZYN_PROP_CNTR_PO_GATE_POLARITY           312u  /* channel words: 1 or 0 */

/* Size of the host's function table: 80 entry-point slots of pointer width. */
#define ZYN_HOST_TABLE_SLOTS  80u
#define ZYN_HOST_TABLE_BYTES  (ZYN_HOST_TABLE_SLOTS * sizeof(void*))

/* Slot of each entry point in the host's function table. */
#define ZYN_SLOT_EVENT_GET_HANDLE            0u
#define ZYN_SLOT_EVENT_GET_LAST_STATUS       1u
#define ZYN_SLOT_EVENT_CLEAR_FLAG            2u
#define ZYN_SLOT_PROPERTY_READ               3u
#define ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY 4u
#define ZYN_SLOT_PROPERTY_WRITE              5u
#define ZYN_SLOT_PROPERTY_WRITE_TO_REGISTRY  6u
#define ZYN_SLOT_DEVICE_OPEN                 8u
#define ZYN_SLOT_DEVICE_CLOSE                9u
#define ZYN_SLOT_DEVICE_RESET                10u
#define ZYN_SLOT_DEVICE_GET_FUNC_HANDLE      11u
#define ZYN_SLOT_DEVICE_REFRESH              12u
#define ZYN_SLOT_DEVICE_READ_PORTS           13u
#define ZYN_SLOT_DEVICE_WRITE_PORTS          14u
#define ZYN_SLOT_DEVICE_SHOW_CONFIG_DLG_BOX  15u
#define ZYN_SLOT_DI_READ_PORTS               39u
#define ZYN_SLOT_DO_WRITE_PORTS              40u
#define ZYN_SLOT_DO_READ_BACK_PORTS          41u
#define ZYN_SLOT_DI_SNAP_START               52u
#define ZYN_SLOT_DI_SNAP_STOP                53u
#define ZYN_SLOT_COUNTER_RESET               57u
#define ZYN_SLOT_COUNTER_READ                58u
#define ZYN_SLOT_COUNTER_START               59u
#define ZYN_SLOT_EVENT_COUNT_START           60u
#define ZYN_SLOT_EVENT_COUNT_READ            61u
#define ZYN_SLOT_FREQUENCY_MEASURE_START     64u
#define ZYN_SLOT_FREQUENCY_MEASURE_READ      65u
#define ZYN_SLOT_DEVICE_READ_USER_AREA       66u
#define ZYN_SLOT_DEVICE_WRITE_USER_AREA      67u
#define ZYN_SLOT_PWM_IN_START                68u
#define ZYN_SLOT_PWM_IN_READ                 69u
#define ZYN_SLOT_DIO_WRITE_DO_BIT            79u

/* The device manager's request for the property pages of one device: the page
 * kind (ZYN_PROP_PAGE_ADVANCED asks for the advanced device-properties pages),
 * the device-information set and the device of it (the platform's device
 * installation services). The add-page callback returns non-zero when the
 * property sheet took the page. */
#define ZYN_PROP_PAGE_ADVANCED  3u
typedef struct ZynPropPageRequest {
  uint32_t page_kind;
  const void* device_info_set;
  const void* device_info_data;
} ZynPropPageRequest;
typedef int (*ZynAddPropPageFn)(void* page, void* argument);

/* Library entry and table. */
ZYN_API ZynResult DriverInitialize(uint32_t table_size, void** table);

/* Events and properties: any handle kind; the object answers for its kind. */
ZYN_API ZynResult ZynEventGetHandle(ZynHandle handle, uint32_t event_id, ZynEventHandle* event);
ZYN_API ZynResult ZynEventGetLastStatus(ZynHandle handle, uint32_t event_id, uint32_t* status, uint32_t* extra);
ZYN_API ZynResult ZynEventClearFlag(ZynHandle handle, uint32_t event_id, uint32_t reserved1, uint32_t reserved2);
/* How often an event occurred on the board and how often it was signalled, as
 * the driver counts them since the board's device was created (shared by every
 * open of the board, read-only to clients, wrapping at 2^64). An occurrence is
 * each time the board raised the event (each property-changed notice for event
 * 2); a signal is each time its waiters were woken, which happens only while
 * the event's flag is clear (ZynEventClearFlag), so occurrences minus signals
 * were merged into a signal still pending. Either destination may be null.
 * Takes the device handle for event 2 and the digital-I/O handle for the DI
 * events it offers; any other event is ZYN_RESULT_EVENT_NOT_SUPPORTED. Costs a
 * request to the driver. Exported by name only: the host table has no slot for
 * it. */
ZYN_API ZynResult ZynEventGetCounts(ZynHandle handle, uint32_t event_id, uint64_t* occurrences, uint64_t* signals);
ZYN_API ZynResult ZynPropertyRead(ZynHandle handle, uint32_t property_id, uint32_t buffer_length, void* buffer,
                                  uint32_t* data_length, uint32_t* attribute);
ZYN_API ZynResult ZynPropertyReadFromRegistry(ZynHandle handle, uint32_t property_id, uint32_t buffer_length,
                                              void* buffer, uint32_t* data_length);
ZYN_API ZynResult ZynPropertyWrite(ZynHandle handle, uint32_t property_id, uint32_t data_length, const void* buffer,
                                   uint32_t notify);
ZYN_API ZynResult ZynPropertyWriteToRegistry(ZynHandle handle, uint32_t property_id, uint32_t data_length,
                                             const void* buffer);

/* Devices. */
ZYN_API ZynResult ZynDeviceOpen(int32_t device_number, uint32_t access_mode, ZynHandle* device);
ZYN_API ZynResult ZynDeviceClose(ZynHandle device);
/* Adds the "Device Configuration" page of a board to its properties; non-zero when a page was added. */
ZYN_API int ZynSysPropPageProvider(const ZynPropPageRequest* request, ZynAddPropPageFn add_page, void* argument);
ZYN_API ZynResult ZynDeviceReset(ZynHandle device, uint32_t reload);
ZYN_API ZynResult ZynDeviceGetFuncHandle(ZynHandle device, uint32_t function_type, uint32_t index,
                                         ZynHandle* function);
ZYN_API ZynResult ZynDeviceRefresh(ZynHandle device);
ZYN_API ZynResult ZynDeviceReadPorts(ZynHandle device, uint32_t address, uint32_t count, void* buffer);
ZYN_API ZynResult ZynDeviceWritePorts(ZynHandle device, uint32_t address, uint32_t count, const void* buffer);

/* Digital I/O: the ports are read and written directly in the board's register
 * window, without a request to the driver. Reads wrap a start port beyond the
 * ports and clamp the count (ZYN_RESULT_WARN_ADJUSTED); writes refuse such
 * ranges (ZYN_RESULT_OUT_OF_RANGE). */
ZYN_API ZynResult ZynDiReadPorts(ZynHandle dio, uint32_t start_port, uint32_t port_count, uint8_t* buffer);
ZYN_API ZynResult ZynDoWritePorts(ZynHandle dio, uint32_t start_port, uint32_t port_count, const uint8_t* buffer);
ZYN_API ZynResult ZynDoReadBackPorts(ZynHandle dio, uint32_t start_port, uint32_t port_count, uint8_t* buffer);
/* Sets bit `bit` of DO port `port` to bit 0 of `value`. */
ZYN_API ZynResult ZynDioWriteDoBit(ZynHandle dio, uint32_t port, uint32_t bit, uint32_t value);
/* Arms the event's DI snapshot of port_count ports from start_port; *snapshot
 * (if not null) receives the address of the event's 16-byte snapshot record,
 * valid while the device is open. The driver overwrites the record at each
 * occurrence of the event, so a copy made through the address may mix two
 * occurrences: ZynDiSnapRead copies it whole. */
ZYN_API ZynResult ZynDiSnapStart(ZynHandle dio, uint32_t event_id, uint32_t start_port, uint32_t port_count,
                                 const uint8_t** snapshot);
ZYN_API ZynResult ZynDiSnapStop(ZynHandle dio, uint32_t event_id);
/* Copies the first byte_count (1..16) bytes of the event's snapshot record, all
 * of them captured at one occurrence. A waiter takes a wake-up in this order:
 * read the event's descriptor, ZynEventClearFlag, then ZynEventGetCounts and
 * ZynDiSnapRead; an occurrence after the clearing signals again. Needs no
 * control access. ZYN_RESULT_EVENT_NOT_SUPPORTED for an event without a
 * snapshot, ZYN_RESULT_OUT_OF_RANGE for a count of 0 or above 16,
 * ZYN_RESULT_INVALID_ARGUMENT for a null buffer, ZYN_RESULT_CHANNEL_BUSY when
 * the driver kept rewriting the record for a second. Exported by name only:
 * the host table has no slot for it. */
ZYN_API ZynResult ZynDiSnapRead(ZynHandle dio, uint32_t event_id, uint32_t byte_count, uint8_t* buffer);

/* Counters. Starts and resets refuse a start channel at or beyond the channels
 * or a count above them (ZYN_RESULT_OUT_OF_RANGE); reads wrap and clamp. */
ZYN_API ZynResult ZynCounterReset(ZynHandle counter, uint32_t start_channel, uint32_t channel_count);
/* Generic counting: this board answers ZYN_RESULT_FUNCTION_NOT_SUPPORTED. */
ZYN_API ZynResult ZynCounterStart(ZynHandle counter, uint32_t start_channel, uint32_t channel_count);
/* The counters' raw count words; `extra` (may be null) is zeroed. */
ZYN_API ZynResult ZynCounterRead(ZynHandle counter, uint32_t start_channel, uint32_t channel_count,
                                 uint32_t* values, uint32_t* extra);
ZYN_API ZynResult ZynEventCountStart(ZynHandle counter, uint32_t start_channel, uint32_t channel_count);
ZYN_API ZynResult ZynEventCountRead(ZynHandle counter, uint32_t start_channel, uint32_t channel_count,
                                    uint32_t* counts);
ZYN_API ZynResult ZynTimerPulseStart(ZynHandle counter, uint32_t start_channel, uint32_t channel_count);
/* The period of the timer pulse of channel_count channels from start_channel,
 * used by their next ZynTimerPulseStart: ticks[i] (of 25 ns, at least 2; the
 * high half takes the longer half of an odd period) for channel
 * (start_channel + i) mod channels. Needs a device opened for control. Like a
 * start, refuses a start channel at or beyond the channels or a count above
 * them (ZYN_RESULT_OUT_OF_RANGE), a null array (ZYN_RESULT_INVALID_ARGUMENT)
 * and a period below 2 ticks (ZYN_RESULT_VALUE_NOT_ALLOWED). Exported by name
 * only: the host table has no slot for it. */
ZYN_API ZynResult ZynTimerPulseSetPeriod(ZynHandle counter, uint32_t start_channel, uint32_t channel_count,
                                         const uint32_t* ticks);
ZYN_API ZynResult ZynFrequencyMeasureStart(ZynHandle counter, uint32_t start_channel, uint32_t channel_count);
/* Frequencies in hertz; 0.0 for a channel without a valid measurement. */
ZYN_API ZynResult ZynFrequencyMeasureRead(ZynHandle counter, uint32_t start_channel, uint32_t channel_count,
                                          double* hertz);
ZYN_API ZynResult ZynPwmInStart(ZynHandle counter, uint32_t start_channel, uint32_t channel_count);
/* High and low periods in seconds; 0.0 for a channel without a valid measurement. */
ZYN_API ZynResult ZynPwmInRead(ZynHandle counter, uint32_t start_channel, uint32_t channel_count,
                               double* high_periods, double* low_periods);

/* The settings dialog.
 *
 * Window handles are X11 window ids widened to pointer width; 0 is no window.
 * A parent may be a window of the host's own wxWidgets application or any other
 * X11 window (of another toolkit or a plain Xlib program). A rectangle is left,
 * top, right, bottom in pixels, in the parent's client coordinates. */
typedef uintptr_t ZynWindow;
typedef struct ZynRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} ZynRect;

/* The value source that shows the values stored in the system database. */
#define ZYN_VALUE_SOURCE_STORED 2

/* Opens the settings dialog of an open device (the host keeps the device open
 * while the dialog lives):
 *   - modal non-zero: a modal dialog box owned by parent (may be 0); returns when
 *     the dialog has ended, from any host thread. *window stays 0.
 *   - modal zero, parent and rect given: the form embedded in parent at rect,
 *     with a Save button that applies and leaves it open.
 *   - modal zero otherwise: a modeless dialog box owned by parent (may be 0).
 * In the last two forms *window receives the dialog's window. The dialog ends
 * its own life when its window is destroyed, also when the host destroys the
 * parent it is embedded in. A host without a wxWidgets application of its own
 * is served by a UI thread the library starts on first use.
 * Results: ZYN_RESULT_BAD_HANDLE (not a device handle), ZYN_RESULT_INVALID_ARGUMENT
 * (window is null), ZYN_RESULT_NO_MEMORY (no dialog or window could be made),
 * ZYN_RESULT_FUNCTION_NOT_SUPPORTED (no dialog here: the settings module
 * libZyn48ioSettings.so is missing beside the library, or there is no X display). */
ZYN_API ZynResult ZynDeviceShowConfigDlgBox(ZynHandle device, ZynWindow parent, const ZynRect* rect,
                                            int32_t value_source, uint32_t modal, ZynWindow* window);

/* How many times, in this process, OK or Save of a settings dialog found pages
 * it could not apply (the dialog said so in a message box): a tool that opens
 * the dialog for a user compares the count from before and after. Exported by
 * name only: the host table has no slot for it. */
ZYN_API uint32_t ZynSettingsApplyFailures(void);

/* Firmware update: the checks of a firmware file against a board and the
 * transfer of its payload into the board's flash, block by block. The settings
 * dialog's firmware page and `zyn firmware` both use these. Exported by name
 * only: the host table has no slot for them.
 *
 * A firmware file starts with a 64-byte header: magic 0x5555AAAA (bytes AA AA
 * 55 55), at +4 a NUL-terminated model text of 32 bytes that must occur in the
 * board's model name, at +36 a NUL-terminated version text of 28 bytes
 * ("a.b.c.d"). The payload is everything after the header. The new firmware
 * takes effect at the board's next cold reset. */

/* Verdicts of ZynFirmwareCheck. */
#define ZYN_FIRMWARE_NEWER           0u  /* may be downloaded */
#define ZYN_FIRMWARE_NOT_NEWER       1u  /* same or older: download only when the user agrees */
#define ZYN_FIRMWARE_CANNOT_OPEN     2u  /* "Fail to Load file ! " */
#define ZYN_FIRMWARE_NOT_FOR_DEVICE  3u  /* shorter than its header, or another model */
#define ZYN_FIRMWARE_NOT_FIRMWARE    4u  /* no firmware magic */
#define ZYN_FIRMWARE_INCOMPATIBLE    5u  /* first version component differs from the board's */
#define ZYN_FIRMWARE_HEADER_READ     6u  /* header read; no board given (ZynFirmwareCheck with a null device) */
#define ZYN_FIRMWARE_BOARD_READ      13u /* the board's values only (ZynFirmwareCheck with a null path) */
#define ZYN_FIRMWARE_DAMAGED         14u /* cut short, changed, not one whole image, or larger than the flash: the message says which */

/* Outcomes of ZynFirmwareDownload. */
#define ZYN_FIRMWARE_DOWNLOADED      0u  /* every block accepted */
#define ZYN_FIRMWARE_READ_FAILED     7u  /* "Read binary file failed." */
#define ZYN_FIRMWARE_REQUEST_FAILED  8u  /* a block request failed (request_result) */
#define ZYN_FIRMWARE_REFUSED         9u  /* the board refused a block four times */
#define ZYN_FIRMWARE_CANCELLED       10u /* the progress callback asked to stop, between blocks */
#define ZYN_FIRMWARE_FILE_CHANGED    11u /* the file is not the one that was checked */
#define ZYN_FIRMWARE_BAD_BLOCK_SIZE  12u /* the board's block size is 0 or above 4096 */
/* ... ZYN_FIRMWARE_CANNOT_OPEN when the file cannot be opened any more, and
 * ZYN_FIRMWARE_DAMAGED when it is not a whole package (before any block). */

typedef struct ZynFirmwareCheckResult {
  uint32_t verdict;           /* ZYN_FIRMWARE_* */
  char message[160];          /* the message for the verdict ("" for ZYN_FIRMWARE_NEWER and _HEADER_READ) */
  char caption[16];           /* its caption: "Error", "Warning" or "" */
  char model[33];             /* the header's model text */
  char file_version[29];      /* the header's version text; "Unknown" until the magic was found */
  char device_version[20];    /* the board's firmware version "a.b.c.d"; "" without a board */
  uint64_t file_size;         /* bytes, header included */
  uint64_t fingerprint;       /* of the whole file, so a download refuses a file changed since */
  uint32_t block_size;        /* the board's download block size (4096 without a board) */
  uint32_t blocks;            /* blocks of the payload */
  uint32_t first_offset;      /* flash offset of the first block */
} ZynFirmwareCheckResult;

/* Opens the file, checks that it is whole (its payload one image of the length
 * and checksum it names, of the header's version, fitting in the flash) and
 * checks it against the board: with a null device only the file is checked
 * (verdict ZYN_FIRMWARE_HEADER_READ when it is a whole firmware file); with a null path only the board's firmware version and
 * block size are filled (verdict ZYN_FIRMWARE_BOARD_READ). The verdict carries
 * the user's message; the result code is ZYN_RESULT_OK whenever *result was
 * filled, ZYN_RESULT_INVALID_ARGUMENT without result or without both device and path. */
ZYN_API ZynResult ZynFirmwareCheck(ZynHandle device, const char* path, ZynFirmwareCheckResult* result);

/* Called before the first block (blocks_sent 0) and after each accepted block;
 * a non-zero return stops the transfer before the next block. */
typedef uint32_t (*ZynFirmwareProgressFn)(void* context, uint32_t blocks_sent, uint32_t blocks);

typedef struct ZynFirmwareDownloadResult {
  uint32_t outcome;           /* ZYN_FIRMWARE_DOWNLOADED or a failure */
  ZynResult request_result;   /* for ZYN_FIRMWARE_REQUEST_FAILED: the request's result code */
  uint32_t blocks_sent;
  uint32_t blocks;
  char message[160];          /* "Download OK. Firmware will be loaded after cold reset." or the failure */
  char caption[16];           /* "Success" or "" */
} ZynFirmwareDownloadResult;

/* Transfers the payload of the file that `checked` describes (its verdict
 * ZYN_FIRMWARE_NEWER, or ZYN_FIRMWARE_NOT_NEWER once the user agreed) into the
 * board's flash: blocks of the board's block size from flash offset 0x200000
 * when the payload is shorter than 2 MiB, else from 0; a refused block is sent
 * up to four times. Needs a device opened for control. A file whose size or
 * contents differ from the checked one, or that the check would now refuse
 * (outcome: its verdict, ZYN_FIRMWARE_DAMAGED for one that is not whole), is
 * refused before anything is sent.
 * Runs on the caller's thread until the transfer ends. Results:
 * ZYN_RESULT_OK when *result tells the outcome, ZYN_RESULT_BAD_HANDLE,
 * ZYN_RESULT_INVALID_ARGUMENT (null path, checked or result, or a verdict that
 * allows no download). */
ZYN_API ZynResult ZynFirmwareDownload(ZynHandle device, const char* path, const ZynFirmwareCheckResult* checked,
                                      ZynFirmwareProgressFn progress, void* context,
                                      ZynFirmwareDownloadResult* result);

/* The board's tagged user area: reachable through the host table only. */
typedef ZynResult (*ZynDeviceReadUserAreaFn)(ZynHandle device, uint32_t tag, uint32_t length, void* buffer);
typedef ZynResult (*ZynDeviceWriteUserAreaFn)(ZynHandle device, uint32_t tag, uint32_t length, const void* data);

#ifdef __cplusplus
}
#endif

#endif /* ZYN48IO_H */
