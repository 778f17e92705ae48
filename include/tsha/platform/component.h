// Stand-in for the platform's component base class: owner-based lifetime.
#pragma once

#include <vector>

#include "tsha/platform/sysutils.h"

namespace tsha {

// Raised for a misuse of the component model (a bad or duplicate name, for instance).
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// A component belongs to its owner, which destroys it; a component without an
// owner belongs to whoever created it.
class TComponent {
 public:
  explicit TComponent(TComponent* AOwner);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
};

}  // namespace tsha
