/*
 * Describes the data module class to the form reader and writer. Its class record names TComponent
 * as parent, so a module's property list starts with the inherited entries and goes on with those
 * given here.
 */
#include "tsha/platform/datamodule.h"

namespace tsha {

namespace {

// The cast is unchecked. It holds because these accessors sit in the module's own tables, which
// are reached through its class record or a descendant's.
TDataModule* AsModule(TComponent* c) {
  return static_cast<TDataModule*>(c);
}
const TDataModule* AsModule(const TComponent* c) {
  return static_cast<const TDataModule*>(c);
}

// Builds an entry whose accessors read and write the field directly; the cast fits the 32-bit
// range of TypeInfoInteger.
#define MODULE_INTEGER_PROPERTY(NAME, FIELD)                                  \
  OrdProperty(                                                                \
      NAME, &TypeInfoInteger,                                                 \
      [](const TComponent* c) -> std::int64_t { return AsModule(c)->FIELD; }, \
      [](TComponent* c, std::int64_t v) { AsModule(c)->FIELD = static_cast<std::int32_t>(v); })

const TPropInfo kModuleProperties[] = {
    OrdProperty(
        "OldCreateOrder", &TypeInfoBoolean,
        [](const TComponent* c) -> std::int64_t { return AsModule(c)->OldCreateOrder(); },
        [](TComponent* c, std::int64_t v) { AsModule(c)->SetOldCreateOrder(v != 0); }),
};

// In the order the platform's designer writes them.
const TPropInfo kModuleDefinedProperties[] = {
    MODULE_INTEGER_PROPERTY("Height", DesignHeight),
    MODULE_INTEGER_PROPERTY("HorizontalOffset", DesignHorizontalOffset),
    MODULE_INTEGER_PROPERTY("VerticalOffset", DesignVerticalOffset),
    MODULE_INTEGER_PROPERTY("Width", DesignWidth),
    MODULE_INTEGER_PROPERTY("PixelsPerInch", DesignPixelsPerInch),
};

#undef MODULE_INTEGER_PROPERTY

}  // namespace

// StoresOwnedComponents makes the writer include the components a module owns when the module is
// the root.
const TClassInfo ClassInfoTDataModule = {
    .ClassName = "TDataModule",
    .Type = &typeid(TDataModule),
    .Parent = &ClassInfoTComponent,
    .Properties = kModuleProperties,
    .DefinedProperties = kModuleDefinedProperties,
    .Create = [](TComponent* AOwner) -> TComponent* { return new TDataModule(AOwner); },
    .StoresOwnedComponents = true,
};

}  // namespace tsha
