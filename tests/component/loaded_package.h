// The package loaded and registered for one test, unloaded after it.
#pragma once

#include <gtest/gtest.h>

#include "tsha/platform/package.h"

namespace tsha_test {

class LoadedPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    FModule = tsha::LoadPackage(TSHA_PACKAGE_PATH);
    tsha::RegisterPackage(FModule);
  }
  void TearDown() override { tsha::UnloadPackage(FModule); }
  tsha::HMODULE FModule = nullptr;
};

}  // namespace tsha_test
