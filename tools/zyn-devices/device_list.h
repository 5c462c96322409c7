#pragma once
// What the device manager shows: the kernel host's devices grouped by the
// device class of the driver service that runs them, each with the texts a
// user knows it by, or why there is nothing to show.
#include <string>
#include <vector>

#include "platform/user/device_class.h"
#include "platform/user/device_installation.h"

namespace zyn::devices {

struct BoardView {
  user::DeviceInfoData device;
  std::string description;  // the stored description, else the model
};

struct ClassView {
  user::DeviceClassInfo info;  // guid empty: the service names no class
  std::vector<BoardView> boards;
};

struct DeviceList {
  std::vector<ClassView> classes;
  std::string problem;  // why the list could not be read; empty when it was
};

DeviceList read_device_list();

// The tree's text for a board: description, location and, unless it runs, its state.
std::string board_label(const BoardView& board);
// The class's title in the tree.
std::string class_label(const user::DeviceClassInfo& info);
// A sentence on the board's state for its "General" page.
std::string state_sentence(const user::DeviceInfoData& device);
// The stored description of the board with this device number, else the model in its instance id.
std::string board_description(const user::DeviceInfoData& device);

}  // namespace zyn::devices
