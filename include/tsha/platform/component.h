// Stand-in for the platform's component base class: owner-based lifetime,
// names, Tag, the design position and class-level type information.
#pragma once

#include <cstdint>
#include <vector>

#include "tsha/platform/sysutils.h"
#include "tsha/platform/typinfo.h"

namespace tsha {

// Raised for a misuse of the component model (a bad or duplicate name, for instance).
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// True for a Pascal identifier: a letter or '_', then letters, digits or '_'.
bool IsValidIdent(const AnsiString& Ident);

// A component belongs to its owner, which destroys it; a component without an
// owner belongs to whoever created it. A new component is all zero.
class TComponent {
 public:
  explicit TComponent(TComponent* AOwner);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // -- Ownership --

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  // The owned component of that name, compared without regard to case; nullptr if none.
  TComponent* FindComponent(const AnsiString& AName) const;

  // -- Published: Name and Tag --

  const AnsiString& Name() const { return FName; }
  // Empty, or a valid identifier of at most 255 characters that no other
  // component of the same owner has (ignoring case); otherwise EComponentError.
  void SetName(const AnsiString& NewName);
  std::int32_t Tag() const { return FTag; }
  void SetTag(std::int32_t Value) { FTag = Value; }

  // -- Design position, stored as Left (low word) and Top (high word) --

  std::int32_t DesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(std::int32_t Value) { FDesignInfo = Value; }
  std::uint16_t DesignLeft() const { return static_cast<std::uint16_t>(FDesignInfo & 0xFFFF); }
  std::uint16_t DesignTop() const {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(FDesignInfo) >> 16);
  }
  void SetDesignPosition(std::uint16_t Left, std::uint16_t Top) {
    FDesignInfo = static_cast<std::int32_t>(static_cast<std::uint32_t>(Top) << 16 | Left);
  }

  // -- Class-level type information, found from the instance's dynamic type --

  // Raises EComponentError when the class was declared without type information.
  virtual TComponentClass ClassType() const;
  AnsiString ClassName() const;

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  AnsiString FName;
  std::int32_t FTag = 0;
  std::int32_t FDesignInfo = 0;
};

// The type information of TComponent: Name, Tag, and the defined Left and Top.
extern const TClassInfo ClassInfoTComponent;

// Raises EComponentError unless NewName is a valid name for a component Self
// (nullptr: one not yet created) owned by Owner (nullptr: no owner).
void ValidateComponentName(const TComponent* Owner, const TComponent* Self,
                           const AnsiString& NewName);

}  // namespace tsha
