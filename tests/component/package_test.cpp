// The package as a design host loads it: through LoadPackage, its exports, its
// registration, its resources checked by their file headers, and a component
// of its class created and stored. This file stays a host: it does not
// include the component's own header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "form_bytes.h"
#include "loaded_package.h"
#include "tsha/platform/datamodule.h"
#include "tsha/platform/package.h"
#include "tsha/platform/version_info.h"
#include "tsha_test/temp_dir.h"

namespace {

using namespace tsha;
using tsha_test::Contents;
using tsha_test::Fill;
using tsha_test::Hex;

// A directory of this process's own (CTest runs the cases side by side),
// removed with what is left in it at exit.
std::string TempPath(const std::string& name) {
  static const tsha_test::TempDir dir("tsha-package");
  return dir.Path(name);
}

std::uint32_t U16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
  return U16(p) | U16(p + 2) << 16;
}

using tsha_test::LoadedPackage;

TEST_F(LoadedPackage, RegistersTSHAOnCryptoAndUnregistersOnUnload) {
  const TPackageDescription d = GetPackageDescription(FModule);
  EXPECT_EQ(d.Description, "Velmor Secure Hash Algorithm");
  EXPECT_EQ(d.Requires, (std::vector<AnsiString>{"vcl40"}));
  EXPECT_FALSE(d.DesignOnly);
  EXPECT_FALSE(d.RunOnly);
  const auto pages = PalettePages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Name, "Crypto");
  ASSERT_EQ(pages[0].Classes.size(), 1u);
  EXPECT_STREQ(pages[0].Classes[0]->ClassName, "TSHA");
  EXPECT_EQ(PackageClasses(FModule), pages[0].Classes);
  EXPECT_EQ(FindClass("TSHA"), pages[0].Classes[0]);
  RegisterPackage(FModule);  // once only
  EXPECT_EQ(PalettePages()[0].Classes.size(), 1u);

  UnloadPackage(FModule);
  EXPECT_TRUE(PalettePages().empty());
  EXPECT_EQ(GetClass("TSHA"), nullptr);
  FModule = LoadPackage(TSHA_PACKAGE_PATH);  // for TearDown
}

TEST_F(LoadedPackage, CreatesAndStoresItsComponentAsTheFormatNoteShows) {
  TComponentClass cls = FindClass("TSHA");
  std::unique_ptr<TComponent> sha(cls->Create(nullptr));
  EXPECT_EQ(sha->ClassName(), "TSHA");
  sha->SetName("SHA1");
  sha->SetTag(5);
  const TPropInfo* hashType = FindPropInfo(cls, "HashType");
  ASSERT_NE(hashType, nullptr);
  EXPECT_EQ(hashType->GetOrd(sha.get()), 0);  // htSHA1 when new
  hashType->SetOrd(sha.get(), GetEnumValue(hashType->PropType, "htSHA"));
  TMemoryStream m;
  m.WriteComponent(sha.get());
  EXPECT_EQ(Hex(Contents(m)),
            "54 50 46 30 04 54 53 48 41 04 53 48 41 31 03 54 61 67 02 05 08 48 61 73 68 54 79 70 "
            "65 07 05 68 74 53 48 41 00 00");

  // A data module holding two of them loads with the package's class.
  TDataModule module(nullptr);
  Fill(m, tsha_test::TextToBinary("object M: TDataModule\n  object A: TSHA\n    HashType = htSHA\n"
                                  "    Left = 8\n  end\n  object B: TSHA\n    HashType = htSHA1\n"
                                  "  end\nend\n"));
  m.ReadComponent(&module);
  ASSERT_EQ(module.ComponentCount(), 2);
  EXPECT_EQ(module.Components(0)->ClassType(), cls);
  EXPECT_EQ(hashType->GetOrd(module.FindComponent("A")), 1);
  EXPECT_EQ(module.FindComponent("A")->DesignLeft(), 8);
  EXPECT_EQ(hashType->GetOrd(module.FindComponent("B")), 0);
}

TEST_F(LoadedPackage, PaletteBitmapIsA20x20By8BitUncompressedBmp) {
  EXPECT_NE(FindResource(FModule, "tsha", "bitmap"), nullptr);  // names ignore case
  TResourceStream r(FModule, "TSHA", RT_BITMAP);
  const std::uint8_t* p = r.Memory();
  ASSERT_GE(r.Size(), 54);
  EXPECT_EQ(p[0], 'B');
  EXPECT_EQ(p[1], 'M');
  EXPECT_EQ(U32(p + 2), r.Size());
  EXPECT_EQ(U32(p + 10), 14u + 40u + 256u * 4u);  // pixels after the 256-colour table
  EXPECT_EQ(U32(p + 14), 40u);                    // BITMAPINFOHEADER
  EXPECT_EQ(U32(p + 18), 20u);
  EXPECT_EQ(U32(p + 22), 20u);
  EXPECT_EQ(U16(p + 26), 1u);
  EXPECT_EQ(U16(p + 28), 8u);
  EXPECT_EQ(U32(p + 30), 0u);  // BI_RGB
  EXPECT_EQ(U32(p + 46), 256u);
  EXPECT_EQ(r.Size(), 1078 + 20 * 20);  // rows of 20 bytes need no padding
  // Something is drawn: more than one colour is used.
  std::set<std::uint8_t> used(p + 1078, p + r.Size());
  EXPECT_GE(used.size(), 3u);
  EXPECT_THROW(TResourceStream(FModule, "TNOPE", RT_BITMAP), EResNotFound);
}

TEST_F(LoadedPackage, MainIconIsOne32x32SixteenColourImage) {
  TResourceStream r(FModule, "MAINICON", RT_ICON);
  const std::uint8_t* p = r.Memory();
  ASSERT_GE(r.Size(), 22 + 40);
  EXPECT_EQ(U16(p), 0u);
  EXPECT_EQ(U16(p + 2), 1u);  // icon
  EXPECT_EQ(U16(p + 4), 1u);  // one image
  EXPECT_EQ(p[6], 32);
  EXPECT_EQ(p[7], 32);
  EXPECT_EQ(p[8], 16);
  EXPECT_EQ(U16(p + 10), 1u);
  EXPECT_EQ(U16(p + 12), 4u);
  const std::uint32_t size = U32(p + 14), at = U32(p + 18);
  EXPECT_EQ(at + size, r.Size());
  EXPECT_EQ(size, 40u + 16u * 4u + 32u * 32u / 2u + 32u * 32u / 8u);
  EXPECT_EQ(U32(p + at + 4), 32u);
  EXPECT_EQ(U32(p + at + 8), 64u);  // colour image and mask
  EXPECT_EQ(U16(p + at + 14), 4u);
}

TEST_F(LoadedPackage, VersionResourceGivesOnePointZeroInGerman1252) {
  const TResourceEntry* e = FindResource(FModule, "1", RT_VERSION);
  ASSERT_NE(e, nullptr);
  const TVersionInfo v = ModuleVersion(FModule);  // on Windows through VerQueryValueW
  const std::array<std::uint16_t, 4> one = {1, 0, 0, 0};
  EXPECT_EQ(v.FileVersion, one);
  EXPECT_EQ(v.ProductVersion, one);
  EXPECT_EQ(v.FileType, VFT_APP);
  EXPECT_EQ(v.Language, 0x0407);
  EXPECT_EQ(v.CodePage, 1252);
  ASSERT_EQ(v.Strings.size(), 10u);
  int empty = 0;
  for (const auto& [key, value] : v.Strings) {
    if (key == "FileVersion" || key == "ProductVersion")
      EXPECT_EQ(value, "1.0.0.0") << key;
    else
      empty += value.empty() ? 1 : 0;
  }
  EXPECT_EQ(empty, 8);
  // The block's own length is its size, and the signature sits where Windows looks.
  const auto* p = static_cast<const std::uint8_t*>(e->Data);
  EXPECT_EQ(U16(p), e->Size);
  EXPECT_EQ(U32(p + 40), 0xFEEF04BDu);
}

TEST(PackageLoading, RefusesWhatIsNotAPackageNamingTheFile) {
  const std::string bogus = TempPath("not_a_package.so");
  std::ofstream(bogus) << "not a shared library";
  try {
    LoadPackage(bogus);
    ADD_FAILURE();
  } catch (const EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find("Can't load package " + bogus), std::string::npos)
        << e.what();
  }
  std::remove(bogus.c_str());
  EXPECT_THROW(LoadPackage("/nonexistent/libnothing.so"), EPackageError);
}

}  // namespace
