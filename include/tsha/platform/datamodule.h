// Stand-in for the platform's data module: a non-visual container root whose
// stored form holds the components it owns.
#pragma once

#include <cstdint>

#include "tsha/platform/component.h"

namespace tsha {

class TDataModule : public TComponent {
 public:
  using TComponent::TComponent;

  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }

  // The design window's size and scroll offset, which the platform's form
  // designer stores with a data module (each written only when not zero).
  std::int32_t DesignHeight = 0;
  std::int32_t DesignWidth = 0;
  std::int32_t DesignHorizontalOffset = 0;
  std::int32_t DesignVerticalOffset = 0;
  std::int32_t DesignPixelsPerInch = 0;

 private:
  bool FOldCreateOrder = false;
};

// Publishes OldCreateOrder; stores the design size; stores owned components.
extern const TClassInfo ClassInfoTDataModule;

}  // namespace tsha
