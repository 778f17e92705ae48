/*
 * Holds the ownership, naming and type description of components. A constructor puts the object
 * into its owner's list, and the destructor deletes the owned ones before unlinking itself.
 * SetName passes a new name through ValidateComponentName, which asks the owner's FindComponent
 * for a clash. ClassType leads from the live object to its class record, and the tables at the end
 * give the form reader and writer their access to name, tag and design position.
 */
#include "tsha/platform/component.h"

#include <algorithm>

namespace tsha {

namespace {

// Plain ranges keep the test to ASCII letters, whatever the locale.
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

}  // namespace

bool IsValidIdent(const AnsiString& Ident) {
  // A digit may follow but not lead: Item1 passes, 1Item does not.
  if (Ident.empty() || !IsIdentStart(Ident[0])) return false;
  return std::all_of(Ident.begin(), Ident.end(), IsIdentChar);
}

void ValidateComponentName(const TComponent* Owner, const TComponent* Self,
                           const AnsiString& NewName) {
  // Any number of components may be unnamed, so an empty name cannot clash.
  if (NewName.empty()) return;
  // A stored form keeps a name in a length byte, so 255 is the most it can hold.
  if (!IsValidIdent(NewName) || NewName.size() > 255)
    throw EComponentError("'" + NewName + "' is not a valid component name");
  if (Owner == nullptr) return;
  const TComponent* other = Owner->FindComponent(NewName);
  // Self is let through so that a component can change the letter case of its own name, say from
  // item1 to Item1.
  if (other != nullptr && other != Self)
    throw EComponentError("A component named " + NewName + " already exists");
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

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

// Searches only the directly owned components, ignoring case. An empty name finds nothing, even if
// unnamed components are present.
TComponent* TComponent::FindComponent(const AnsiString& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::SetName(const AnsiString& NewName) {
  // Compares exactly, so a change of letter case alone is still stored.
  if (NewName == FName) return;
  ValidateComponentName(FOwner, this, NewName);
  FName = NewName;
}

TComponentClass TComponent::ClassType() const {
  // Looks up the exact dynamic type. A derived class without a record of its own throws here and
  // does not pass for its parent.
  TComponentClass info = FindTypeInfo(typeid(*this));
  if (info == nullptr)
    throw EComponentError(std::string("Class ") + typeid(*this).name() +
                          " has no type information");
  return info;
}

AnsiString TComponent::ClassName() const {
  return ClassType()->ClassName;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Adding at the end keeps the list in order of creation, which the destructor relies on.
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

// ---- Type information of TComponent -------------------------------------------

namespace {

const TPropInfo kComponentProperties[] = {
    {.Name = "Name",
     .PropType = &TypeInfoString,
     .GetOrd = nullptr,
     .SetOrd = nullptr,
     .GetStr = [](const TComponent* c) { return c->Name(); },
     .SetStr = [](TComponent* c, const AnsiString& v) { c->SetName(v); },
     .Stored = false,
     .HasDefault = false,
     .Default = 0},
    OrdProperty(
        "Tag", &TypeInfoInteger, [](const TComponent* c) -> std::int64_t { return c->Tag(); },
        [](TComponent* c, std::int64_t v) { c->SetTag(static_cast<std::int32_t>(v)); }),
};

// The design position: written only when not zero.
const TPropInfo kComponentDefinedProperties[] = {
    OrdProperty(
        "Left", &TypeInfoWord, [](const TComponent* c) -> std::int64_t { return c->DesignLeft(); },
        [](TComponent* c, std::int64_t v) {
          // The setter takes both coordinates, so the other one is read and passed back unchanged.
          c->SetDesignPosition(static_cast<std::uint16_t>(v), c->DesignTop());
        }),
    OrdProperty(
        "Top", &TypeInfoWord, [](const TComponent* c) -> std::int64_t { return c->DesignTop(); },
        [](TComponent* c, std::int64_t v) {
          c->SetDesignPosition(c->DesignLeft(), static_cast<std::uint16_t>(v));
        }),
};

}  // namespace

const TClassInfo ClassInfoTComponent = {
    .ClassName = "TComponent",
    .Type = &typeid(TComponent),
    .Parent = nullptr,
    .Properties = kComponentProperties,
    .DefinedProperties = kComponentDefinedProperties,
    .Create = [](TComponent* AOwner) { return new TComponent(AOwner); },
    .StoresOwnedComponents = false,
};

}  // namespace tsha
