// TSHA's type information: what the platform's streaming reads and writes.
#include "tsha/sha.h"

namespace tsha {

namespace {

constexpr const char* kHashTypeNames[] = {"htSHA1", "htSHA"};

const TPropInfo kSHAProperties[] = {
    // Read and written directly on the field: no side effect, no default.
    OrdProperty(
        "HashType", &TypeInfoTHashType,
        [](const TComponent* c) -> std::int64_t { return static_cast<const TSHA*>(c)->HashType(); },
        [](TComponent* c, std::int64_t v) {
          static_cast<TSHA*>(c)->SetHashType(static_cast<THashType>(v));
        },
        NoDefault),
};

}  // namespace

const TTypeInfo TypeInfoTHashType = {tkEnumeration, "THashType", htSHA1, htSHA, kHashTypeNames};

const TClassInfo ClassInfoTSHA = {
    .ClassName = "TSHA",
    .Type = &typeid(TSHA),
    .Parent = &ClassInfoTComponent,
    .Properties = kSHAProperties,
    .DefinedProperties = {},
    .Create = [](TComponent* AOwner) -> TComponent* { return new TSHA(AOwner); },
    .StoresOwnedComponents = false,
};

}  // namespace tsha
