/*
 * Gives each test a fresh bench with the sample driver loaded and the fixture's fake board added
 * and started, so ext() returns that started device's context; bytes_of copies a value's object
 * bytes into a byte vector for request and registry inputs.
 */
#pragma once
// A bench with the sample driver loaded and one fake board added and started.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <vector>

#include "fake_bus_device.h"
#include "platform/kernel/test_bench.h"
#include "sample_driver.h"

namespace zyn::kf::testing {

class SampleBench : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bench.load_driver(&sample::driver_entry, u"SampleDriver"), nt::kSuccess);
    device = &bench.add_device(board);
    ASSERT_EQ(bench.start_device(*device), nt::kSuccess);
  }

  sample::SampleDevice& ext() { return device->context<sample::SampleDevice>(); }

  template <class T>
  static std::vector<std::byte> bytes_of(const T& value) {
    std::vector<std::byte> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
  }

  // Declared before bench, so it is destroyed after it and outlives every device the bench added
  // over it.
  FakeBusDevice board;
  TestBench bench;
  Device* device = nullptr;
};

}  // namespace zyn::kf::testing
