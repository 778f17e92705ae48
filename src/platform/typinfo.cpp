/*
 * Answers questions about types at run time: enumeration names, class infos, ancestry and
 * properties. Two separate tables hold classes, each behind its own mutex: one keyed by dynamic
 * type and filled by RegisterTypeInfo, one searched by name and filled by RegisterClass. Entering
 * a class in one does not enter it in the other. Both store plain pointers, so a class info must
 * outlive its entry. Names are compared through SameText, without regard to ASCII case.
 */
#include "tsha/platform/typinfo.h"

#include <algorithm>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "tsha/platform/component.h"
#include "tsha/platform/datamodule.h"
#include "tsha/platform/streams.h"

namespace tsha {

namespace {

// Indexed by Value - MinValue, so the order must follow the values: False is 0, True is 1.
constexpr const char* kBooleanNames[] = {"False", "True"};

}  // namespace

const TTypeInfo TypeInfoInteger = {tkInteger, "Integer", INT32_MIN, INT32_MAX, nullptr};
const TTypeInfo TypeInfoWord = {tkInteger, "Word", 0, 65535, nullptr};
const TTypeInfo TypeInfoBoolean = {tkEnumeration, "Boolean", 0, 1, kBooleanNames};
const TTypeInfo TypeInfoString = {tkLString, "string", 0, 0, nullptr};

AnsiString GetEnumName(const TTypeInfo* TypeInfo, std::int64_t Value) {
  if (TypeInfo->Kind != tkEnumeration || Value < TypeInfo->MinValue || Value > TypeInfo->MaxValue)
    return "";
  return TypeInfo->EnumNames[Value - TypeInfo->MinValue];
}

// Gives -1 both for an unknown name and for a type that is no enumeration; "TRUE" in
// TypeInfoBoolean gives 1.
std::int64_t GetEnumValue(const TTypeInfo* TypeInfo, const AnsiString& Name) {
  if (TypeInfo->Kind != tkEnumeration) return -1;
  for (std::int64_t v = TypeInfo->MinValue; v <= TypeInfo->MaxValue; ++v)
    if (SameText(TypeInfo->EnumNames[v - TypeInfo->MinValue], Name)) return v;
  return -1;
}

// Expects an enumeration, since EnumNames is read without a test of Kind. TypeInfoBoolean gives
// "False, True".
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

struct TTypeTable {
  std::mutex Lock;
  std::unordered_map<std::type_index, TComponentClass> ByType;
};

// Function-local, so registrars in other translation units find it built; a
// package's copy goes when the package unloads.
TTypeTable& Types() {
  static TTypeTable table;
  // Runs once, before the first caller receives the table, so it needs no lock. The keys come from
  // typeid and just the addresses of the class infos are stored, so their contents are not read
  // here.
  static const bool seeded = [] {
    table.ByType.emplace(typeid(TComponent), &ClassInfoTComponent);
    table.ByType.emplace(typeid(TDataModule), &ClassInfoTDataModule);
    return true;
  }();
  (void)seeded;
  return table;
}

}  // namespace

void RegisterTypeInfo(TComponentClass Info) {
  TTypeTable& t = Types();
  std::lock_guard<std::mutex> guard(t.Lock);
  // Assignment, not emplace: a later registration for the same type replaces the earlier one.
  t.ByType[std::type_index(*Info->Type)] = Info;
}

// Matches the exact type; a class derived from a registered one gives null, not its ancestor's
// info.
TComponentClass FindTypeInfo(const std::type_info& Type) {
  TTypeTable& t = Types();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.ByType.find(std::type_index(Type));
  return it == t.ByType.end() ? nullptr : it->second;
}

TComponentClass FindTypeInfoByName(const AnsiString& ClassName) {
  TTypeTable& t = Types();
  std::lock_guard<std::mutex> guard(t.Lock);
  for (const auto& [type, info] : t.ByType)
    if (SameText(info->ClassName, ClassName)) return info;
  return nullptr;
}

TComponentClass ClassOf(const std::type_info& Type) {
  TComponentClass info = FindTypeInfo(Type);
  if (info == nullptr)
    throw EComponentError(std::string("Class ") + Type.name() + " has no type information");
  return info;
}

// A class counts as its own descendant, and a null Class gives false. Ancestor must not be null,
// because its name is read.
bool InheritsFrom(TComponentClass Class, TComponentClass Ancestor) {
  // By name as well as by identity: a package carries its own copy of the
  // platform's classes.
  for (TComponentClass c = Class; c != nullptr; c = c->Parent)
    if (c == Ancestor || SameText(c->ClassName, Ancestor->ClassName)) return true;
  return false;
}

namespace {

// Collects the chain from Class up to its root, then walks it backwards so that ancestors'
// properties come first. With two in the parent and one in the class, indexes 0 and 1 are the
// parent's and 2 is the class's own.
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

// Index counts within the list that the same Defined selects, so it must be paired with
// GetPropCount's result for that value. The list is rebuilt on every call.
const TPropInfo* GetPropInfo(TComponentClass Class, int Index, bool Defined) {
  const auto props = PropList(Class, Defined);
  if (Index < 0 || static_cast<std::size_t>(Index) >= props.size()) return nullptr;
  return props[static_cast<std::size_t>(Index)];
}

// Searches Properties along the whole chain before any DefinedProperties, so a name found in both
// gives the entry from Properties.
const TPropInfo* FindPropInfo(TComponentClass Class, const AnsiString& Name) {
  for (const bool defined : {false, true})
    for (const TPropInfo* p : PropList(Class, defined))
      if (SameText(p->Name, Name)) return p;
  return nullptr;
}

// ---- Class registry ---------------------------------------------------------------

namespace {

struct TClassList {
  std::mutex Lock;
  std::vector<TComponentClass> Classes;
};

TClassList& ClassList() {
  static TClassList list;
  return list;
}

// Takes no lock itself: RegisterClass and GetClass call it while holding the list's mutex, which
// cannot be locked twice by one thread.
TComponentClass Lookup(const std::vector<TComponentClass>& classes, const AnsiString& Name) {
  for (TComponentClass c : classes)
    if (SameText(c->ClassName, Name)) return c;
  return nullptr;
}

}  // namespace

void RegisterClass(TComponentClass Class) {
  if (Class == nullptr) throw EFilerError("Cannot register a null class");
  TClassList& l = ClassList();
  std::lock_guard<std::mutex> guard(l.Lock);
  // Must come before the name check, which would find the class itself and turn a harmless repeat
  // into an error.
  if (std::find(l.Classes.begin(), l.Classes.end(), Class) != l.Classes.end()) return;
  if (Lookup(l.Classes, Class->ClassName) != nullptr)
    throw EFilerError(std::string("A class named ") + Class->ClassName + " already exists");
  // Only the class itself: an ancestor may live in a package that unloads first.
  l.Classes.push_back(Class);
}

// Each class is registered under its own lock; if one throws, those before it stay registered.
void RegisterClasses(std::initializer_list<TComponentClass> Classes) {
  for (TComponentClass c : Classes) RegisterClass(c);
}

// Removes by identity, not by name; a class that is not in the list is ignored.
void UnRegisterClass(TComponentClass Class) {
  TClassList& l = ClassList();
  std::lock_guard<std::mutex> guard(l.Lock);
  std::erase(l.Classes, Class);
}

TComponentClass GetClass(const AnsiString& ClassName) {
  TClassList& l = ClassList();
  std::lock_guard<std::mutex> guard(l.Lock);
  return Lookup(l.Classes, ClassName);
}

TComponentClass FindClass(const AnsiString& ClassName) {
  TComponentClass c = GetClass(ClassName);
  if (c == nullptr) throw EClassNotFound("Class " + ClassName + " not found");
  return c;
}

}  // namespace tsha
