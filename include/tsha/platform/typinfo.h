// Stand-in for the platform's run-time type information: a static description
// of each component class and its published properties, found from any
// instance, and the class registry that stored forms name classes through.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <typeinfo>

#include "tsha/platform/sysutils.h"

namespace tsha {

class TComponent;
struct TClassInfo;

// The platform's metaclass: what `__classid(T)` gives.
using TComponentClass = const TClassInfo*;

// ---- Types ------------------------------------------------------------------

enum TTypeKind : std::uint8_t {
  tkInteger,      // 32-bit (or narrower, by MinValue/MaxValue) integer
  tkEnumeration,  // ordinal with identifiers; Boolean is one
  tkLString,      // 8-bit string
};

struct TTypeInfo {
  TTypeKind Kind;
  const char* Name;
  std::int64_t MinValue;
  std::int64_t MaxValue;
  // tkEnumeration: the identifiers of MinValue..MaxValue, in order.
  const char* const* EnumNames;
};

// Predefined types of the platform.
extern const TTypeInfo TypeInfoInteger;  // -2^31 .. 2^31-1
extern const TTypeInfo TypeInfoWord;     // 0 .. 65535
extern const TTypeInfo TypeInfoBoolean;  // False, True
extern const TTypeInfo TypeInfoString;

// The identifier of an enumeration value; "" when out of range.
AnsiString GetEnumName(const TTypeInfo* TypeInfo, std::int64_t Value);
// The value of an identifier, compared without regard to case; -1 when there is none.
std::int64_t GetEnumValue(const TTypeInfo* TypeInfo, const AnsiString& Name);
// "False, True": the identifiers, for messages.
AnsiString GetEnumNameList(const TTypeInfo* TypeInfo);

// ---- Properties ---------------------------------------------------------------

struct TPropInfo {
  const char* Name;
  const TTypeInfo* PropType;
  // Ordinal kinds.
  std::int64_t (*GetOrd)(const TComponent*);
  void (*SetOrd)(TComponent*, std::int64_t);
  // tkLString.
  AnsiString (*GetStr)(const TComponent*);
  void (*SetStr)(TComponent*, const AnsiString&);
  // False: never written to a stored form (Name goes in the header instead).
  bool Stored;
  // With a default, the value is written only when it differs from it; a
  // property without one is always written.
  bool HasDefault;
  std::int64_t Default;
};

// An ordinal property of a property table: stored, and written only when it
// differs from Default; with NoDefault, always written.
inline constexpr struct TNoDefault {
} NoDefault;
constexpr TPropInfo OrdProperty(const char* Name, const TTypeInfo* Type,
                                std::int64_t (*Get)(const TComponent*),
                                void (*Set)(TComponent*, std::int64_t), std::int64_t Default = 0) {
  return {Name, Type, Get, Set, nullptr, nullptr, true, true, Default};
}
constexpr TPropInfo OrdProperty(const char* Name, const TTypeInfo* Type,
                                std::int64_t (*Get)(const TComponent*),
                                void (*Set)(TComponent*, std::int64_t), TNoDefault) {
  return {Name, Type, Get, Set, nullptr, nullptr, true, false, 0};
}

// ---- Classes ------------------------------------------------------------------

struct TClassInfo {
  const char* ClassName;
  const std::type_info* Type;
  TComponentClass Parent;  // nullptr for TComponent
  // Published properties declared by this class (the parent's come first).
  std::span<const TPropInfo> Properties;
  // Properties stored but not published (the platform's DefineProperties),
  // such as the design position Left and Top.
  std::span<const TPropInfo> DefinedProperties;
  TComponent* (*Create)(TComponent* AOwner);
  // A container root stores the components it owns as nested objects.
  bool StoresOwnedComponents;
};

// Records Info as the type information of instances whose dynamic type is
// *Info->Type. Every component class has one; TComponent and TDataModule are
// recorded by the platform itself.
void RegisterTypeInfo(TComponentClass Info);
// The type information of a dynamic type, or nullptr.
TComponentClass FindTypeInfo(const std::type_info& Type);
// The type information this program carries for a class of that name, or nullptr.
TComponentClass FindTypeInfoByName(const AnsiString& ClassName);

// Registers a class's type information when the program starts; used at
// namespace scope next to the class's declaration. It allocates nothing
// before main (where running out of memory could only abort): it joins a
// list that the first look-up takes into the registry.
struct TTypeInfoRegistrar {
  explicit TTypeInfoRegistrar(TComponentClass AInfo);
  TComponentClass Info;
  const TTypeInfoRegistrar* Next;
};

// The metaclass of T. Raises EComponentError when T has no type information.
TComponentClass ClassOf(const std::type_info& Type);
template <class T>
TComponentClass classid() {
  return ClassOf(typeid(T));
}

bool InheritsFrom(TComponentClass Class, TComponentClass Ancestor);

// Every property of Class, ancestors' first: published ones, or defined ones.
int GetPropCount(TComponentClass Class, bool Defined = false);
const TPropInfo* GetPropInfo(TComponentClass Class, int Index, bool Defined = false);
// By name, without regard to case, published first, then defined; nullptr if none.
const TPropInfo* FindPropInfo(TComponentClass Class, const AnsiString& Name);

// ---- Class registry -------------------------------------------------------------

// Makes a class findable by name in stored forms. Raises
// EFilerError when another class of the same name is registered.
void RegisterClass(TComponentClass Class);
void RegisterClasses(std::initializer_list<TComponentClass> Classes);
void UnRegisterClass(TComponentClass Class);
// nullptr when no class of that name is registered (names compare without case).
TComponentClass GetClass(const AnsiString& ClassName);
// Raises EClassNotFound "Class X not found" when no class of that name is registered.
TComponentClass FindClass(const AnsiString& ClassName);

}  // namespace tsha
