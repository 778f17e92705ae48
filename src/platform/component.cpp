/*
 * Keeps the ownership tree: the constructor enters a new component in its owner's list, and the
 * destructor deletes what it owns before it leaves that list itself. InsertComponent and
 * RemoveComponent change the list and FOwner together, so the two agree.
 */
#include "tsha/platform/component.h"

#include <algorithm>

namespace tsha {

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

// The loop ends because each deleted component takes itself off this list.
TComponent::~TComponent() {
  // Owned components go in reverse order of creation; each one unlinks itself.
  while (!FComponents.empty()) delete FComponents.back();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EComponentError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<std::size_t>(Index)];
}

void TComponent::InsertComponent(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

}  // namespace tsha
