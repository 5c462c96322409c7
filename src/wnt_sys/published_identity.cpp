/*
 * Rewrites the identity fields of the shared block from the extension's private identity and model
 * copies, field by field.
 */
#include "wnt_sys/published_identity.h"

#include <cstring>

#include "common/model_table.h"

namespace zyn::sys {

void publish_identity(DEVICE_EXTENSION& extension) {
  DEVICE_SHARED_DATA& block = *extension.Shared;
  const BoardIdentity& identity = extension.Identity;
  const BoardModel& model = extension.Model;
  block.BlockSize = kSharedBlockSize;
  block.ProductID = kProductId;
  block.DeviceNumber = identity.DeviceNumber;
  block.BoardID = identity.BoardID;
  block.BusNumber = identity.BusNumber;
  block.SlotNumber = identity.SlotNumber;
  // The model table is copied as raw bytes at its fixed offset in the block, the whole table's
  // size at once.
  std::memcpy(reinterpret_cast<std::byte*>(&block) + kModelTableOffset, kModelTable.data(), sizeof(kModelTable));
  block.Interrupt = identity.Interrupt;
  block.InitOnLoad = identity.InitOnLoad;
  block.DoRegOffset = model.DoRegOffset;
  block.DiRegOffset = model.DiRegOffset;
  block.IntCtrlRegOffset = model.IntCtrlRegOffset;
}

}  // namespace zyn::sys
