/*
 * Holds two registries, each behind its own lock: type information keyed by C++ type, and classes
 * registered for look-up by name. Registrars only link themselves into a pending list; the next
 * use of the type table moves them in. Property look-ups need neither registry, as they walk the
 * Parent links of a class record. Enumeration helpers convert between values and names.
 */
#include "tsha/platform/typinfo.h"

#include <algorithm>
#include <atomic>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "guarded.h"
#include "tsha/platform/component.h"
#include "tsha/platform/datamodule.h"
#include "tsha/platform/streams.h"

namespace tsha {

namespace {

// Indexed by value, so False must stay first.
constexpr const char* kBooleanNames[] = {"False", "True"};

}  // namespace

const TTypeInfo TypeInfoInteger = {tkInteger, "Integer", INT32_MIN, INT32_MAX, nullptr};
const TTypeInfo TypeInfoWord = {tkInteger, "Word", 0, 65535, nullptr};
const TTypeInfo TypeInfoBoolean = {tkEnumeration, "Boolean", 0, 1, kBooleanNames};
const TTypeInfo TypeInfoString = {tkLString, "string", 0, 0, nullptr};

AnsiString GetEnumName(const TTypeInfo* TypeInfo, std::int64_t Value) {
  if (TypeInfo->Kind != tkEnumeration || Value < TypeInfo->MinValue || Value > TypeInfo->MaxValue)
    return "";
  // The first name belongs to MinValue, hence the subtraction.
  return TypeInfo->EnumNames[Value - TypeInfo->MinValue];
}

// Ignores case. A result of -1 means the name is unknown or the type is no enumeration.
std::int64_t GetEnumValue(const TTypeInfo* TypeInfo, const AnsiString& Name) {
  if (TypeInfo->Kind != tkEnumeration) return -1;
  for (std::int64_t v = TypeInfo->MinValue; v <= TypeInfo->MaxValue; ++v)
    if (SameText(TypeInfo->EnumNames[v - TypeInfo->MinValue], Name)) return v;
  return -1;
}

AnsiString GetEnumNameList(const TTypeInfo* TypeInfo) {
  AnsiString list;
  for (std::int64_t v = TypeInfo->MinValue; v <= TypeInfo->MaxValue; ++v) {
    if (!list.empty()) list += ", ";
    list += TypeInfo->EnumNames[v - TypeInfo->MinValue];
  }
  return list;
}

// ---- Type information found from the dynamic type -----------------------------

namespace {

using TTypeTable = std::unordered_map<std::type_index, TComponentClass>;

// Registrars not yet taken into the table, the latest first. Constant
// initialised, so registrars in any translation unit find it.
std::atomic<const TTypeInfoRegistrar*> gPending{nullptr};

// Takes the pending registrars in, oldest first so that a later one for the
// same type wins. A failure leaves them pending, for the next look-up.
void TakePending(TTypeTable& t) {
  for (;;) {
    const TTypeInfoRegistrar* head = gPending.load();
    if (head == nullptr) return;
    std::vector<const TTypeInfoRegistrar*> taken;
    // The chain runs from newest to oldest: after A, B and C registered it reads C, B, A, and the
    // reversed loop below stores A, B, C.
    for (const TTypeInfoRegistrar* r = head; r != nullptr; r = r->Next) taken.push_back(r);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
      t[std::type_index(*(*it)->Info->Type)] = (*it)->Info;
    // Any registered meanwhile went in front: taken again on the next turn.
    if (gPending.compare_exchange_strong(head, nullptr)) return;
  }
}

// Function-local, built on first use; a package's copy goes when the
// package unloads. Every use takes the pending registrars in first.
detail::TGuarded<TTypeTable>& Table() {
  // Creation on first use lets code running during static initialisation reach the table,
  // whichever translation unit comes first.
  static detail::TGuarded<TTypeTable> table;
  return table;
}

template <class F>
decltype(auto) WithTypes(F&& Access) {
  return Table().With([&](TTypeTable& t) -> decltype(auto) {
    // The two built-in classes go in before the pending ones, so a registrar for the same type
    // replaces them.
    if (t.empty()) {
      t.emplace(typeid(TComponent), &ClassInfoTComponent);
      t.emplace(typeid(TDataModule), &ClassInfoTDataModule);
    }
    TakePending(t);
    return std::forward<F>(Access)(t);
  });
}

}  // namespace

// Makes itself the new head of the pending list without a lock or an allocation. The object is
// itself the list node, so it has to stay alive while it is pending.
TTypeInfoRegistrar::TTypeInfoRegistrar(TComponentClass AInfo) : Info(AInfo), Next(gPending.load()) {
  // A failed exchange loads the current head into Next, so the next try links to the right one.
  while (!gPending.compare_exchange_weak(Next, this)) {
  }
}

void RegisterTypeInfo(TComponentClass Info) {
  // Pending registrars have been taken in by now, so this entry replaces theirs for the same type.
  WithTypes([&](TTypeTable& t) { t[std::type_index(*Info->Type)] = Info; });
}

// Finds the exact type only and returns null otherwise; it does not try base classes.
TComponentClass FindTypeInfo(const std::type_info& Type) {
  return WithTypes([&](const TTypeTable& t) -> TComponentClass {
    auto it = t.find(std::type_index(Type));
    return it == t.end() ? nullptr : it->second;
  });
}

// The table is keyed by type, so a name takes a walk through all entries.
TComponentClass FindTypeInfoByName(const AnsiString& ClassName) {
  return WithTypes([&](const TTypeTable& t) -> TComponentClass {
    for (const auto& entry : t)
      if (SameText(entry.second->ClassName, ClassName)) return entry.second;
    return nullptr;
  });
}

TComponentClass ClassOf(const std::type_info& Type) {
  TComponentClass info = FindTypeInfo(Type);
  if (info == nullptr)
    throw EComponentError(std::string("Class ") + Type.name() + " has no type information");
  return info;
}

bool InheritsFrom(TComponentClass Class, TComponentClass Ancestor) {
  // By name as well as by identity: a package carries its own copy of the
  // platform's classes.
  for (TComponentClass c = Class; c != nullptr; c = c->Parent)
    if (c == Ancestor || SameText(c->ClassName, Ancestor->ClassName)) return true;
  return false;
}

namespace {

// Collects the chain from the class up to its root, then reads it backwards so that base
// properties come first. For TDataModule the ordinary list is Name, Tag, OldCreateOrder.
std::vector<const TPropInfo*> PropList(TComponentClass Class, bool Defined) {
  std::vector<TComponentClass> chain;
  for (TComponentClass c = Class; c != nullptr; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> props;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : Defined ? (*it)->DefinedProperties : (*it)->Properties)
      props.push_back(&p);
  return props;
}

}  // namespace

int GetPropCount(TComponentClass Class, bool Defined) {
  return static_cast<int>(PropList(Class, Defined).size());
}

// Index counts through the inherited properties too; null is returned outside the list.
const TPropInfo* GetPropInfo(TComponentClass Class, int Index, bool Defined) {
  const auto props = PropList(Class, Defined);
  if (Index < 0 || static_cast<std::size_t>(Index) >= props.size()) return nullptr;
  return props[static_cast<std::size_t>(Index)];
}

// Tries ordinary properties before defined ones, and base before derived within each; the first
// match wins.
const TPropInfo* FindPropInfo(TComponentClass Class, const AnsiString& Name) {
  for (const bool defined : {false, true})
    for (const TPropInfo* p : PropList(Class, defined))
      if (SameText(p->Name, Name)) return p;
  return nullptr;
}

// ---- Class registry ---------------------------------------------------------------

namespace {

using TClasses = std::vector<TComponentClass>;

detail::TGuarded<TClasses>& ClassList() {
  static detail::TGuarded<TClasses> list;
  return list;
}

// Reads the list without locking, so it is to be called from inside With.
TComponentClass Lookup(const std::vector<TComponentClass>& classes, const AnsiString& Name) {
  for (TComponentClass c : classes)
    if (SameText(c->ClassName, Name)) return c;
  return nullptr;
}

}  // namespace

void RegisterClass(TComponentClass Class) {
  if (Class == nullptr) throw EFilerError("Cannot register a null class");
  // Check and insertion share one lock, so two threads cannot both add the same name.
  ClassList().With([&](TClasses& classes) {
    // Registering the same record again does nothing; a different record with the same name is an
    // error.
    if (std::find(classes.begin(), classes.end(), Class) != classes.end()) return;
    if (Lookup(classes, Class->ClassName) != nullptr)
      throw EFilerError(std::string("A class named ") + Class->ClassName + " already exists");
    // Only the class itself: an ancestor may live in a package that unloads first.
    classes.push_back(Class);
  });
}

void RegisterClasses(std::initializer_list<TComponentClass> Classes) {
  // Goes one by one: if a class throws, those before it stay registered.
  for (TComponentClass c : Classes) RegisterClass(c);
}

void UnRegisterClass(TComponentClass Class) {
  ClassList().With([&](TClasses& classes) { std::erase(classes, Class); });
}

// Returns null for an unknown name, where FindClass throws.
TComponentClass GetClass(const AnsiString& ClassName) {
  return ClassList().With([&](const TClasses& classes) { return Lookup(classes, ClassName); });
}

TComponentClass FindClass(const AnsiString& ClassName) {
  TComponentClass c = GetClass(ClassName);
  if (c == nullptr) throw EClassNotFound("Class " + ClassName + " not found");
  return c;
}

}  // namespace tsha
