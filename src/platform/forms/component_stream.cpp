// Components to and from stored forms: TStream::WriteComponent and
// TStream::ReadComponent, by way of the form's events.
//
// Reading takes the form twice, and creates nothing until both are done:
// once for its syntax, then into a plan of each component's class, name and
// property assignments, checked against the classes and their type
// information; only then is anything created or assigned, so a malformed
// form leaves no component behind. The plan holds no values but the ones
// assigned, so memory goes with the components, not with the form's values.
#include <memory>
#include <new>
#include <vector>

#include "form_events.h"
#include "tsha/platform/component.h"
#include "tsha/platform/filer.h"

namespace tsha {

namespace {

using form::TObjectHeader;
using form::TSource;
using form::TValue;

// ---- Writing ----------------------------------------------------------------------

void StoreProperties(const TComponent* c, TComponentClass cls, bool defined, form::TFormSink& out) {
  const int n = GetPropCount(cls, defined);
  for (int i = 0; i < n; ++i) {
    const TPropInfo* p = GetPropInfo(cls, i, defined);
    if (!p->Stored) continue;
    TValue value;
    if (p->PropType->Kind == tkLString) {
      const AnsiString s = p->GetStr(c);
      if (p->HasDefault && s.empty()) continue;
      value = form::StringValue(s);
    } else {
      const std::int64_t v = p->GetOrd(c);
      if (p->HasDefault && v == p->Default) continue;
      value = p->PropType->Kind == tkEnumeration ? form::IdentValue(GetEnumName(p->PropType, v))
                                                 : form::IntegerValue(v);
    }
    out.Property(p->Name, 0);
    out.Scalar(value);
  }
}

void Store(const TComponent* c, bool root, form::TFormSink& out) {
  TComponentClass cls = c->ClassType();
  TObjectHeader o;
  o.ClassName = cls->ClassName;
  o.Name = c->Name();
  out.BeginObject(o);
  StoreProperties(c, cls, false, out);
  StoreProperties(c, cls, true, out);
  if (root && cls->StoresOwnedComponents)
    for (int i = 0; i < c->ComponentCount(); ++i) Store(c->Components(i), false, out);
  out.EndObject();
}

// ---- Reading: the plan ----------------------------------------------------------------

struct TAssignment {
  const TPropInfo* Prop;
  std::int64_t Ord = 0;
  AnsiString Str;
};

struct TPlan {
  TComponentClass Class = nullptr;
  TComponent* Existing = nullptr;  // an inherited or inline component being updated
  AnsiString Name;
  std::vector<TAssignment> Assignments;
};

// Plans[0] is the root, the rest every descendant in the form's order: all
// are owned by the root, as the platform reads them.
class TPlanner : public form::TFormSink {
 public:
  TPlanner(TSource Source, TComponent* Root) : FSource(Source), FRoot(Root) {}

  std::vector<TPlan> Plans;

  void BeginObject(const TObjectHeader& o) override {
    CheckName();
    TPlan plan;
    plan.Name = o.Name;
    if (FOpen.empty()) {
      plan.Class = FRoot != nullptr ? FRoot->ClassType() : ResolveClass(o, nullptr);
    } else if ((o.Flags & (ffInherited | ffInline)) != 0) {
      plan.Existing = FRoot != nullptr ? FRoot->FindComponent(o.Name) : nullptr;
      if (plan.Existing == nullptr) Fail(o.Where, "Ancestor for '" + o.Name + "' not found");
      plan.Class = plan.Existing->ClassType();
    } else {
      plan.Class = ResolveClass(o, Plans[0].Class);
    }
    Plans.push_back(std::move(plan));
    FOpen.push_back({Plans.size() - 1, o.Where, o.Name.empty() ? o.ClassName : o.Name, true});
  }
  void EndObject() override {
    CheckName();
    FOpen.pop_back();
  }
  void Property(const AnsiString& Name, std::int64_t Where) override {
    if (FValueDepth == 0) {
      FProperty = Name;
      FPropertyWhere = Where;
    }
  }
  void Scalar(const TValue& Value) override {
    if (FValueDepth == 0) Assign(Value);
  }
  void BeginList(std::int64_t) override { Open(vaList); }
  void EndList() override { --FValueDepth; }
  void BeginSet(std::int64_t) override { Open(vaSet); }
  void SetElement(const AnsiString&) override {}
  void EndSet() override { --FValueDepth; }
  void BeginCollection(std::int64_t) override { Open(vaCollection); }
  void BeginItem(bool, const TValue&) override {}
  void EndItem() override {}
  void EndCollection() override { --FValueDepth; }

 private:
  struct TOpenObject {
    std::size_t Plan;
    std::int64_t Where;
    AnsiString Who;  // for messages
    bool NameUnchecked;
  };

  [[noreturn]] void Fail(std::int64_t Where, const std::string& What) const {
    throw EReadError(What + " " + form::Place(FSource, Where));
  }

  TComponentClass ResolveClass(const TObjectHeader& o, TComponentClass rootClass) const {
    TComponentClass c = GetClass(o.ClassName);
    // A class this program carries type information for is known without
    // registration, as the classes a form's own declaration names are.
    for (TComponentClass k = rootClass; k != nullptr && c == nullptr; k = k->Parent)
      if (SameText(k->ClassName, o.ClassName)) c = k;
    if (c == nullptr) c = FindTypeInfoByName(o.ClassName);
    if (c == nullptr)
      throw EClassNotFound("Class " + o.ClassName + " not found " + form::Place(FSource, o.Where));
    if (c->Create == nullptr)
      Fail(o.Where, "Class " + o.ClassName + " cannot be created from a stored form");
    return c;
  }

  // An object's name, with the Name property it may assign, is checked once
  // its properties are read: before its first child, or at its end.
  void CheckName() {
    if (FOpen.empty() || !FOpen.back().NameUnchecked) return;
    TOpenObject& o = FOpen.back();
    o.NameUnchecked = false;
    const TPlan& plan = Plans[o.Plan];
    if (o.Plan == 0) {
      if (FRoot != nullptr)
        ValidateComponentName(FRoot->Owner(), FRoot, plan.Name);
      else
        ValidateName(o.Where, nullptr, plan.Name);
    } else if (plan.Existing == nullptr || !SameText(plan.Name, plan.Existing->Name())) {
      ValidateName(o.Where, plan.Existing, plan.Name);
      if (!plan.Name.empty()) FNewNames.push_back(plan.Name);
    }
  }

  void ValidateName(std::int64_t where, const TComponent* existing, const AnsiString& name) {
    if (name.empty()) return;
    if (!IsValidIdent(name) || name.size() > 255)
      Fail(where, "'" + name + "' is not a valid component name");
    for (const AnsiString& n : FNewNames)
      if (SameText(n, name)) Fail(where, "A component named " + name + " already exists");
    if (FRoot != nullptr) {
      const TComponent* other = FRoot->FindComponent(name);
      if (other != nullptr && other != existing)
        Fail(where, "A component named " + name + " already exists");
    }
  }

  // A value that holds others suits no property type: it is refused.
  void Open(TValueType Type) {
    if (FValueDepth++ == 0) {
      TValue v;
      v.Type = Type;
      Assign(v);
    }
  }

  void Assign(const TValue& v) {
    TPlan& plan = Plans[FOpen.back().Plan];
    const auto fail = [&](const std::string& what) {
      throw EReadError("Error reading " + FOpen.back().Who + "." + FProperty + " " +
                       form::Place(FSource, FPropertyWhere) + ": " + what);
    };
    const TPropInfo* info = FindPropInfo(plan.Class, FProperty);
    if (info == nullptr)
      fail("property " + FProperty + " does not exist in " + plan.Class->ClassName);
    TAssignment a{info, 0, {}};
    const TTypeInfo* type = info->PropType;
    const std::string invalid = "Invalid property value; expected ";
    const std::string found = ", found " + form::Describe(v);
    switch (type->Kind) {
      case tkInteger:
        // As the platform's reader: Int64 is never an Integer, whatever its value.
        if (!form::IsInteger(v) || v.Type == vaInt64 || v.Int < type->MinValue ||
            v.Int > type->MaxValue)
          fail(invalid + "an integer from " + std::to_string(type->MinValue) + " to " +
               std::to_string(type->MaxValue) + found);
        a.Ord = v.Int;
        break;
      case tkEnumeration: {
        AnsiString ident;
        if (v.Type == vaIdent)
          ident = v.Bytes;
        else if (v.Type == vaFalse)
          ident = "False";
        else if (v.Type == vaTrue)
          ident = "True";
        const std::int64_t ord = ident.empty() ? -1 : GetEnumValue(type, ident);
        if (ord < 0)
          fail(invalid + "an identifier of " + type->Name + " (" + GetEnumNameList(type) + ")" +
               found);
        a.Ord = ord;
        break;
      }
      case tkLString:
        if (v.Type != vaString && v.Type != vaLString && v.Type != vaUTF8String)
          fail(invalid + "a string" + found);
        a.Str = v.Bytes;
        // The name is checked with the others before anything is assigned.
        if (SameText(info->Name, "Name")) {
          plan.Name = a.Str;
          return;
        }
        break;
    }
    // A property given twice ends with its last value: one assignment is enough.
    for (TAssignment& earlier : plan.Assignments)
      if (earlier.Prop == info) {
        earlier = std::move(a);
        return;
      }
    plan.Assignments.push_back(std::move(a));
  }

  TSource FSource;
  TComponent* FRoot;
  std::vector<AnsiString> FNewNames;
  std::vector<TOpenObject> FOpen;
  AnsiString FProperty;
  std::int64_t FPropertyWhere = 0;
  int FValueDepth = 0;
};

void Assign(TComponent* c, const TPlan& plan) {
  for (const TAssignment& a : plan.Assignments) {
    if (a.Prop->PropType->Kind == tkLString)
      a.Prop->SetStr(c, a.Str);
    else
      a.Prop->SetOrd(c, a.Ord);
  }
}

TComponent* Apply(const std::vector<TPlan>& plans, TComponent* Instance) {
  std::unique_ptr<TComponent> created;
  TComponent* root = Instance;
  if (root == nullptr) {
    created.reset(plans[0].Class->Create(nullptr));
    root = created.get();
  }
  std::vector<TComponent*> made;
  try {
    root->SetName(plans[0].Name);
    Assign(root, plans[0]);
    for (std::size_t i = 1; i < plans.size(); ++i) {
      const TPlan& plan = plans[i];
      TComponent* c = plan.Existing;
      if (c == nullptr) {
        c = plan.Class->Create(root);
        made.push_back(c);
      }
      c->SetName(plan.Name);
      Assign(c, plan);
    }
  } catch (...) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    throw;
  }
  created.release();
  return root;
}

TComponent* ReadForm(TStream* Input, TComponent* Instance, TSource Source, form::TParse Parse) {
  const std::int64_t start = Input->Position();
  try {
    std::string storage;
    const form::TFormBytes form = form::ReadRest(Input, storage);
    form::TSyntaxOnly syntax;
    const std::size_t used = Parse(form, syntax);
    TPlanner planner(Source, Instance);
    Parse(form, planner);
    TComponent* result = nullptr;
    try {
      result = Apply(planner.Plans, Instance);
    } catch (const std::bad_alloc&) {
      throw EReadError("Out of memory creating the components of the form");
    }
    Input->SetPosition(start + static_cast<std::int64_t>(used));
    return result;
  } catch (...) {
    Input->SetPosition(start);
    throw;
  }
}

}  // namespace

void TStream::WriteComponent(TComponent* Instance) {
  if (Instance == nullptr) throw EWriteError("Cannot write a null component");
  // A dry run first: a failure writes nothing.
  form::TFormOutput nowhere(nullptr);
  Store(Instance, true, *form::BinaryWriter(nowhere));
  form::TFormOutput out(this);
  const auto writer = form::BinaryWriter(out);
  Store(Instance, true, *writer);
  writer->Finish();
}

TComponent* TStream::ReadComponent(TComponent* Instance) {
  return ReadForm(this, Instance, TSource::Binary, form::ParseBinary);
}

TComponent* ReadComponentText(TStream* Input, TComponent* Instance) {
  return ReadForm(Input, Instance, TSource::Text, form::ParseText);
}

}  // namespace tsha
