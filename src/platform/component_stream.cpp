// Components to and from stored forms: TStream::WriteComponent and
// TStream::ReadComponent, by way of the in-memory form.
//
// Reading is two-phase: the whole form is checked against the classes and
// their type information first, and only then is anything created or
// assigned, so a malformed form leaves no component behind.
#include <memory>

#include "form_tree.h"
#include "tsha/platform/component.h"
#include "tsha/platform/filer.h"

namespace tsha {

namespace {

using form::TObject;
using form::TSource;
using form::TValue;

// ---- Writing ----------------------------------------------------------------------

void StoreProperties(const TComponent* c, TComponentClass cls, bool defined,
                     std::vector<form::TProperty>& out) {
  // Count and index refer to the same list, base class first, so inherited properties are written
  // before the class's own.
  const int n = GetPropCount(cls, defined);
  for (int i = 0; i < n; ++i) {
    const TPropInfo* p = GetPropInfo(cls, i, defined);
    // TComponent's Name is marked as not stored; Store puts it in the object's own name field
    // instead.
    if (!p->Stored) continue;
    form::TProperty prop;
    prop.Name = p->Name;
    if (p->PropType->Kind == tkLString) {
      const AnsiString s = p->GetStr(c);
      // An empty string is left out only if the property declares a default; otherwise even an
      // empty value is written.
      if (p->HasDefault && s.empty()) continue;
      prop.Value = form::StringValue(s);
    } else {
      const std::int64_t v = p->GetOrd(c);
      if (p->HasDefault && v == p->Default) continue;
      // Enumerations go out by name, a Boolean 1 as True, and the planner turns the name back into
      // its number.
      prop.Value = p->PropType->Kind == tkEnumeration
                       ? form::IdentValue(GetEnumName(p->PropType, v))
                       : form::IntegerValue(v);
    }
    out.push_back(std::move(prop));
  }
}

TObject Store(const TComponent* c, bool root) {
  TComponentClass cls = c->ClassType();
  TObject o;
  o.ClassName = cls->ClassName;
  o.Name = c->Name();
  // Ordinary properties come first, then the defined ones such as Left and Top.
  StoreProperties(c, cls, false, o.Properties);
  StoreProperties(c, cls, true, o.Properties);
  // Children are stored with root false, so whatever a child itself owns is left out.
  if (root && cls->StoresOwnedComponents)
    for (int i = 0; i < c->ComponentCount(); ++i)
      o.Children.push_back(Store(c->Components(i), false));
  return o;
}

// ---- Reading: the plan ----------------------------------------------------------------

struct TAssignment {
  // The kind of this property's type decides whether Ord or Str holds the value; Assign makes the
  // same choice.
  const TPropInfo* Prop;
  std::int64_t Ord = 0;
  AnsiString Str;
};

// One component to create or update, with its values already checked. Class serves to look up the
// properties and, when Existing is null, to create the component.
struct TPlan {
  TComponentClass Class = nullptr;
  TComponent* Existing = nullptr;  // an inherited or inline component being updated
  // Starts as the name in the object's header; a Name property among the values replaces it.
  AnsiString Name;
  std::vector<TAssignment> Assignments;
};

// Turns a parsed tree into plans and changes no component while doing so. FRoot is the component
// the names are checked against, and it is null while the root has yet to be created.
class TPlanner {
 public:
  TPlanner(TSource Source, TComponent* Root) : FSource(Source), FRoot(Root) {}

  TPlan Root(const TObject& o) {
    TPlan plan;
    // A given instance decides the class itself; the class name in the form is then not looked up.
    plan.Class = FRoot != nullptr ? FRoot->ClassType() : ResolveClass(o);
    plan.Name = o.Name;
    // Must come before the name check, since a Name property can still change plan.Name.
    Properties(o, plan);
    if (FRoot != nullptr)
      ValidateComponentName(FRoot->Owner(), FRoot, plan.Name);
    else
      ValidateName(o, nullptr, plan.Name);
    return plan;
  }

  // Every descendant is owned by the root, as the platform reads them.
  void Descendants(const TObject& o, std::vector<TPlan>& out) {
    // Each parent goes into the flat list ahead of its children, and Apply creates them in that
    // order.
    for (const TObject& child : o.Children) {
      TPlan plan;
      plan.Name = child.Name;
      if ((child.Flags & (ffInherited | ffInline)) != 0) {
        // Inherited and inline objects must already exist among the components the root owns;
        // without a root there are none to find.
        plan.Existing = FRoot != nullptr ? FRoot->FindComponent(child.Name) : nullptr;
        if (plan.Existing == nullptr)
          Fail(child.Where, "Ancestor for '" + child.Name + "' not found");
        plan.Class = plan.Existing->ClassType();
      } else {
        plan.Class = ResolveClass(child);
      }
      Properties(child, plan);
      // An existing component that keeps its name, letter case aside, needs no check.
      if (plan.Existing == nullptr || !SameText(plan.Name, plan.Existing->Name())) {
        ValidateName(child, plan.Existing, plan.Name);
        // No component bears this name yet, so FindComponent could not see a second use of it in
        // the same form.
        if (!plan.Name.empty()) FNewNames.push_back(plan.Name);
      }
      out.push_back(std::move(plan));
      Descendants(child, out);
    }
  }

 private:
  [[noreturn]] void Fail(std::int64_t Where, const std::string& What) const {
    throw EReadError(What + " " + form::Place(FSource, Where));
  }

  TComponentClass ResolveClass(const TObject& o) const {
    // Registered classes are tried first, then the root's class and its ancestors, and last the
    // whole type information table.
    TComponentClass c = GetClass(o.ClassName);
    // A class this program carries type information for is known without
    // registration, as the classes a form's own declaration names are.
    if (c == nullptr && FRoot != nullptr) {
      for (TComponentClass k = FRoot->ClassType(); k != nullptr && c == nullptr; k = k->Parent)
        if (SameText(k->ClassName, o.ClassName)) c = k;
    }
    if (c == nullptr) c = FindTypeInfoByName(o.ClassName);
    if (c == nullptr)
      throw EClassNotFound("Class " + o.ClassName + " not found " + form::Place(FSource, o.Where));
    // Stops a class without a creation function here, before Apply would call it.
    if (c->Create == nullptr)
      Fail(o.Where, "Class " + o.ClassName + " cannot be created from a stored form");
    return c;
  }

  // Does the work of ValidateComponentName for a planned component: it also looks at names planned
  // earlier in this form, and its errors give the place in the form.
  void ValidateName(const TObject& o, const TComponent* existing, const AnsiString& name) {
    if (name.empty()) return;
    if (!IsValidIdent(name) || name.size() > 255)
      Fail(o.Where, "'" + name + "' is not a valid component name");
    for (const AnsiString& n : FNewNames)
      if (SameText(n, name)) Fail(o.Where, "A component named " + name + " already exists");
    if (FRoot != nullptr) {
      const TComponent* other = FRoot->FindComponent(name);
      if (other != nullptr && other != existing)
        Fail(o.Where, "A component named " + name + " already exists");
    }
  }

  void Properties(const TObject& o, TPlan& plan) {
    const AnsiString who = o.Name.empty() ? o.ClassName : o.Name;
    for (const form::TProperty& p : o.Properties) {
      // Throws on every call, so the code after a check may rely on it, as the use of info below
      // does.
      const auto fail = [&](const std::string& what) {
        throw EReadError("Error reading " + who + "." + p.Name + " " +
                         form::Place(FSource, p.Where) + ": " + what);
      };
      const TPropInfo* info = FindPropInfo(plan.Class, p.Name);
      if (info == nullptr)
        fail("property " + p.Name + " does not exist in " + plan.Class->ClassName);
      TAssignment a{info, 0, {}};
      const TValue& v = p.Value;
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
          // The value is within the type's range, so the setter's narrowing cast loses nothing: a
          // Word takes 0 to 65535, and 65536 has already been refused.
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
          // For any other kind of value ident is still empty, which ends in the same error as an
          // unknown identifier.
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
            // Leaves the list of assignments alone: Apply passes the name to SetName before it
            // assigns the other values.
            plan.Name = a.Str;
            continue;
          }
          break;
      }
      plan.Assignments.push_back(std::move(a));
    }
  }

  TSource FSource;
  TComponent* FRoot;
  std::vector<AnsiString> FNewNames;
};

void Assign(TComponent* c, const TPlan& plan) {
  for (const TAssignment& a : plan.Assignments) {
    if (a.Prop->PropType->Kind == tkLString)
      a.Prop->SetStr(c, a.Str);
    else
      a.Prop->SetOrd(c, a.Ord);
  }
}

// Plans the root, creates it if no instance was given, plans the descendants, and only then sets
// names and properties. Returns the instance or the new root, which the caller then owns.
TComponent* Apply(const TObject& tree, TComponent* Instance, TSource Source) {
  TPlanner planner(Source, Instance);
  TPlan rootPlan = planner.Root(tree);
  std::vector<TPlan> children;
  if (Instance != nullptr) planner.Descendants(tree, children);

  // Holds a new root until all has succeeded; an exception before the release deletes it.
  std::unique_ptr<TComponent> created;
  TComponent* root = Instance;
  if (root == nullptr) {
    created.reset(rootPlan.Class->Create(nullptr));
    root = created.get();
    // The descendants' names can be checked only against the new root.
    TPlanner second(Source, root);
    second.Descendants(tree, children);
  }
  std::vector<TComponent*> made;
  try {
    root->SetName(rootPlan.Name);
    Assign(root, rootPlan);
    for (const TPlan& plan : children) {
      TComponent* c = plan.Existing;
      if (c == nullptr) {
        // The root becomes the owner however deep the object lies in the tree, so later name
        // checks find it there.
        c = plan.Class->Create(root);
        made.push_back(c);
      }
      c->SetName(plan.Name);
      Assign(c, plan);
    }
  } catch (...) {
    // Deletes only what this call made, newest first. Each one unlinks itself from the root, so
    // the root's destructor does not delete it again.
    for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    throw;
  }
  // Hands a new root over to the caller; with a given instance the pointer is empty and this does
  // nothing.
  created.release();
  return root;
}

}  // namespace

void TStream::WriteComponent(TComponent* Instance) {
  if (Instance == nullptr) throw EWriteError("Cannot write a null component");
  // The whole form is built in memory first, so an error while storing leaves the stream
  // unwritten.
  form::WriteAll(this, form::WriteBinary(Store(Instance, true)));
}

TComponent* TStream::ReadComponent(TComponent* Instance) {
  const std::int64_t start = Position();
  const std::string data = form::ReadRest(this);
  try {
    std::size_t used = 0;
    const TObject tree =
        form::ParseBinary(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), used);
    TComponent* result = Apply(tree, Instance, TSource::Binary);
    // ReadRest may have gone past the form, so the position is set to its end: a start of 100 with
    // 40 bytes used gives 140.
    SetPosition(start + static_cast<std::int64_t>(used));
    return result;
  } catch (...) {
    // After a failure the stream stands where it did before the call.
    SetPosition(start);
    throw;
  }
}

// The counterpart of ReadComponent for the text form, with the same handling of the stream
// position on success and on failure.
TComponent* ReadComponentText(TStream* Input, TComponent* Instance) {
  const std::int64_t start = Input->Position();
  const std::string data = form::ReadRest(Input);
  try {
    std::size_t used = 0;
    const TObject tree = form::ParseText(data.data(), data.size(), used);
    TComponent* result = Apply(tree, Instance, TSource::Text);
    Input->SetPosition(start + static_cast<std::int64_t>(used));
    return result;
  } catch (...) {
    Input->SetPosition(start);
    throw;
  }
}

}  // namespace tsha
