#pragma once
// The resource lists a device receives at prepare-hardware time: raw (as the bus
// reports them) and translated (as the processor sees them). Memory ranges carry
// a 64-bit start and a length; an interrupt its level and vector.
#include <cstddef>
#include <vector>

#include "platform/kernel/bus_device.h"

namespace zyn::kf {

class ResourceList {
 public:
  ResourceList() = default;
  explicit ResourceList(std::vector<ResourceDescriptor> descriptors) : descriptors_(std::move(descriptors)) {}

  std::size_t count() const { return descriptors_.size(); }
  // The descriptor at index; nullptr past the end of the list.
  const ResourceDescriptor* descriptor(std::size_t index) const {
    return index < descriptors_.size() ? &descriptors_[index] : nullptr;
  }

 private:
  std::vector<ResourceDescriptor> descriptors_;
};

}  // namespace zyn::kf
