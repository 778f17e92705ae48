// The component model: construction state, ownership, names, type
// information, the class registry and the palette.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tsha/platform/component.h"
#include "tsha/platform/datamodule.h"
#include "tsha/platform/palette.h"
#include "tsha/platform/streams.h"
#include "tsha/sha.h"

namespace {

using namespace tsha;

// A component that records its destruction.
std::vector<std::string>* gDestroyed = nullptr;
// Name() can still be read here because the TComponent part is destroyed after this body.
// Recording is off while gDestroyed is null, and the vector it points to must outlive each
// recorder destroyed meanwhile.
struct TRecorder : TComponent {
  using TComponent::TComponent;
  ~TRecorder() override {
    if (gDestroyed != nullptr) gDestroyed->push_back(Name());
  }
};

TEST(Component, NewTSHAIsAllZeroAndVersionNeverChanges) {
  TSHA sha(nullptr);
  EXPECT_EQ(sha.HashType(), htSHA1);
  // Forty hex digits are the 20 bytes of a SHA-1 digest, two digits to a byte.
  EXPECT_EQ(sha.GetHashString(), std::string(40, '0'));
  EXPECT_EQ(sha.Tag(), 0);
  EXPECT_EQ(sha.Name(), "");
  EXPECT_EQ(sha.DesignInfo(), 0);
  EXPECT_EQ(sha.Owner(), nullptr);
  EXPECT_EQ(sha.ComponentCount(), 0);
  EXPECT_EQ(sha.GetVersion(), "1.11a");
  sha.Init();
  sha.HashString("abc");
  EXPECT_EQ(sha.GetVersion(), "1.11a");
  sha.Finish();
  EXPECT_EQ(sha.GetVersion(), "1.11a");
}

TEST(Component, OwnerListsDestroysInReverseAndForgetsEarlyDeaths) {
  std::vector<std::string> destroyed;
  // Set before the owner exists and cleared only after its scope closes, since the owner's
  // destructor is what adds the last three names.
  gDestroyed = &destroyed;
  {
    TDataModule owner(nullptr);
    std::vector<TRecorder*> kids;
    for (const char* n : {"A", "B", "C", "D"}) {
      kids.push_back(new TRecorder(&owner));
      kids.back()->SetName(n);
    }
    EXPECT_EQ(owner.ComponentCount(), 4);
    EXPECT_EQ(owner.Components(2), kids[2]);
    EXPECT_EQ(kids[1]->Owner(), &owner);
    // Lookup ignores case, so "c" finds C; an empty name finds nothing.
    EXPECT_EQ(owner.FindComponent("c"), kids[2]);
    EXPECT_EQ(owner.FindComponent("E"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    EXPECT_THROW(owner.Components(4), EComponentError);
    // Deleting a child directly must also take it off the owner's list, or the owner would delete
    // it a second time. C then moves from index 2 to index 1.
    delete kids[1];
    EXPECT_EQ(owner.ComponentCount(), 3);
    EXPECT_EQ(owner.Components(1), kids[2]);
    EXPECT_EQ(owner.FindComponent("B"), nullptr);
  }
  gDestroyed = nullptr;
  // B was deleted by hand and comes first; the owner then destroys the remaining A, C, D from the
  // last to the first.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"B", "D", "C", "A"}));
}

TEST(Component, NamesAreIdentifiersUniqueAmongSiblingsIgnoringCase) {
  TDataModule owner(nullptr);
  TSHA first(&owner);
  TSHA second(&owner);
  first.SetName("SHA1");
  const std::string tooLong(256, 'a');
  // The list deduces as const char*, hence c_str(), and each element becomes a string per turn.
  // The last one is 256 characters, one more than the longest name accepted below.
  for (const std::string bad : {"1SHA", "SHA 1", "SHA-1", "Ä", "SHA.1", tooLong.c_str()}) {
    try {
      second.SetName(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const EComponentError& e) {
      EXPECT_NE(std::string(e.what()).find("'" + bad + "' is not a valid component name"),
                std::string::npos)
          << e.what();
    }
  }
  try {
    second.SetName("sha1");
    ADD_FAILURE() << "accepted a duplicate";
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "A component named sha1 already exists");
  }
  // None of the refused names, nor the duplicate, may have replaced the old name, which was empty.
  EXPECT_EQ(second.Name(), "");
  second.SetName(std::string(255, '_'));
  // The duplicate check must leave out the component being renamed, or changing only the case
  // would be refused.
  first.SetName("sha1");  // its own name in another case
  EXPECT_EQ(first.Name(), "sha1");
  second.SetName("");
  first.SetName("");  // unnamed components may be many
  EXPECT_EQ(owner.FindComponent("sha1"), nullptr);
  // Components without an owner share no namespace.
  TSHA a(nullptr), b(nullptr);
  a.SetName("Same");
  b.SetName("Same");
  EXPECT_EQ(b.Name(), "Same");
}

TEST(Component, DesignInfoHoldsLeftInTheLowWordAndTopInTheHigh) {
  TSHA sha(nullptr);
  sha.SetDesignPosition(48, 32);
  // Top 32 shifted up 16 bits is 2097152; with left 48 in the low word the value is 2097200.
  EXPECT_EQ(sha.DesignInfo(), 32 << 16 | 48);
  EXPECT_EQ(sha.DesignLeft(), 48);
  EXPECT_EQ(sha.DesignTop(), 32);
  // This value is negative as a 32-bit integer. The high word must be read back unsigned, giving
  // 65535 and not -1.
  sha.SetDesignInfo(static_cast<std::int32_t>(0xFFFF0001u));
  EXPECT_EQ(sha.DesignLeft(), 1);
  EXPECT_EQ(sha.DesignTop(), 65535);
}

TEST(TypeInfo, TSHAPublishesNameTagAndHashTypeFoundFromTheInstance) {
  TSHA sha(nullptr);
  // Goes through the base class to show that the type information comes from the object and not
  // from the static type.
  const TComponent& asComponent = sha;
  ASSERT_EQ(asComponent.ClassType(), &ClassInfoTSHA);
  EXPECT_EQ(asComponent.ClassName(), "TSHA");
  EXPECT_EQ(classid<TSHA>(), &ClassInfoTSHA);
  EXPECT_TRUE(InheritsFrom(&ClassInfoTSHA, &ClassInfoTComponent));
  EXPECT_FALSE(InheritsFrom(&ClassInfoTSHA, &ClassInfoTDataModule));

  std::vector<std::string> names;
  for (int i = 0; i < GetPropCount(&ClassInfoTSHA); ++i)
    names.emplace_back(GetPropInfo(&ClassInfoTSHA, i)->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "HashType"}));

  const TPropInfo* hashType = FindPropInfo(&ClassInfoTSHA, "hashtype");
  ASSERT_NE(hashType, nullptr);
  EXPECT_FALSE(hashType->HasDefault);
  EXPECT_EQ(hashType->PropType, &TypeInfoTHashType);
  hashType->SetOrd(&sha, htSHA);
  EXPECT_EQ(sha.HashType(), htSHA);
  EXPECT_EQ(hashType->GetOrd(&sha), htSHA);

  EXPECT_EQ(GetEnumName(&TypeInfoTHashType, htSHA1), "htSHA1");
  EXPECT_EQ(GetEnumName(&TypeInfoTHashType, htSHA), "htSHA");
  // Values and names outside the enumeration do not throw: they give an empty name and -1.
  EXPECT_EQ(GetEnumName(&TypeInfoTHashType, 2), "");
  EXPECT_EQ(GetEnumValue(&TypeInfoTHashType, "HTsha"), htSHA);
  EXPECT_EQ(GetEnumValue(&TypeInfoTHashType, "htMD5"), -1);
  // Left can be found by name although the enumeration above lists only Name, Tag and HashType.
  EXPECT_EQ(FindPropInfo(&ClassInfoTSHA, "Left")->PropType, &TypeInfoWord);
}

TEST(TypeInfo, ClassesWithoutTypeInformationSayWhich) {
  struct TUndeclared : TComponent {
    using TComponent::TComponent;
  } plain(nullptr);
  EXPECT_THROW(plain.ClassType(), EComponentError);
}

TEST(ClassRegistry, FindClassNamesTheMissingClassAndRefusesDuplicates) {
  try {
    FindClass("TNoSuchThing");
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TNoSuchThing not found");
  }
  // The registry is shared by the whole process, so this holds only if earlier tests took TSHA out
  // again, as this one does at its end.
  EXPECT_EQ(GetClass("TSHA"), nullptr);
  RegisterClass(classid<TSHA>());
  RegisterClass(classid<TSHA>());  // again: no change
  EXPECT_EQ(FindClass("tsha"), &ClassInfoTSHA);
  // A copy has the same name but another address. Registering the same address twice changes
  // nothing, while a second class under a taken name throws.
  TClassInfo impostor = ClassInfoTSHA;
  EXPECT_THROW(RegisterClass(&impostor), EFilerError);
  UnRegisterClass(&ClassInfoTSHA);
  EXPECT_EQ(GetClass("TSHA"), nullptr);
}

TEST(Palette, RegisterPutsTSHAOnCrypto) {
  Register();
  const auto pages = PalettePages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Name, "Crypto");
  EXPECT_EQ(pages[0].Classes, (std::vector<TComponentClass>{&ClassInfoTSHA}));
  EXPECT_EQ(GetClass("TSHA"), &ClassInfoTSHA);
  Register();  // twice: still one entry
  EXPECT_EQ(PalettePages()[0].Classes.size(), 1u);
  // Leaving the palette also takes the class out of the registry, as the two checks after it show.
  RemoveFromPalette(&ClassInfoTSHA);
  EXPECT_TRUE(PalettePages().empty());
  EXPECT_EQ(GetClass("TSHA"), nullptr);

  // A refused registration must leave no empty page behind.
  EXPECT_THROW(RegisterComponents("", {classid<TSHA>()}), EComponentError);
  EXPECT_THROW(RegisterComponents("Crypto", {nullptr}), EComponentError);
  EXPECT_TRUE(PalettePages().empty());
}

TEST(Palette, AHostsProcReceivesTheRegistration) {
  // The lambda below captures nothing, so it can reach this vector only because it is static.
  // Being static it outlives a run of the test, hence the clear.
  static std::vector<std::pair<AnsiString, TComponentClass>> received;
  received.clear();
  RegisterComponentsProc = [](const AnsiString& Page, const TComponentClass* Classes, int Count) {
    for (int i = 0; i < Count; ++i) received.emplace_back(Page, Classes[i]);
  };
  Register();
  // Reset before the first ASSERT, which returns on failure and would otherwise leave the hook in
  // place for later tests.
  RegisterComponentsProc = nullptr;
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, "Crypto");
  EXPECT_EQ(received[0].second, &ClassInfoTSHA);
  // With the hook set, the registration goes to the host alone and the built-in palette stays
  // empty.
  EXPECT_TRUE(PalettePages().empty());
}

}  // namespace
