#pragma once
// The window ids of the test panels' controls: the panels reach their controls
// by them, and so do the tests and the screenshots.
namespace zyn::devices::panel {

inline constexpr int kMaxPorts = 16;
inline constexpr int kMaxChannels = 16;

// The window.
inline constexpr int kIdBoardState = 5001;  // present, gone, or back
inline constexpr int kIdAccessState = 5002;  // control or reading only, and why
inline constexpr int kIdTakeControl = 5003;
inline constexpr int kIdPages = 5004;
inline constexpr int kIdClose = 5005;

// Digital input.
constexpr int id_di_lamps(int port) { return 5100 + port; }
constexpr int id_di_value(int port) { return 5120 + port; }
inline constexpr int kIdDiChartPort = 5140;
inline constexpr int kIdDiChart = 5141;

// Digital output.
constexpr int id_do_bit(int port, int bit) { return 5200 + 8 * port + bit; }
constexpr int id_do_read_back(int port) { return 5340 + port; }
inline constexpr int kIdDoReason = 5360;
inline constexpr int kIdAllOff = 5361;

// Interrupts.
inline constexpr int kIdEvent = 5400;
inline constexpr int kIdEdge = 5401;
inline constexpr int kIdBits = 5402;
inline constexpr int kIdPattern = 5403;
inline constexpr int kIdArm = 5404;
inline constexpr int kIdInterruptState = 5405;
inline constexpr int kIdLog = 5406;
inline constexpr int kIdClearLog = 5407;
inline constexpr int kIdSaveLog = 5408;

// Counters: a block of ids per channel.
constexpr int id_counter(int channel, int offset) { return 5500 + 10 * channel + offset; }
inline constexpr int kCounterFunction = 0;
inline constexpr int kCounterHz = 1;
inline constexpr int kCounterStart = 2;
inline constexpr int kCounterStop = 3;
inline constexpr int kCounterReading = 4;
inline constexpr int kCounterChart = 5;

}  // namespace zyn::devices::panel
