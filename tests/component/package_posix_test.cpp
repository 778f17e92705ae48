// The package as a POSIX host sees it: its exports through dlopen, and its
// images as file(1) recognises them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "loaded_package.h"
#include "tsha_test/temp_dir.h"

namespace {

using namespace tsha;
using tsha_test::LoadedPackage;

std::string TempPath(const std::string& name) {
  static const tsha_test::TempDir dir("tsha-package-posix");
  return dir.Path(name);
}

TEST(Package, ExportsItsEntryPointsAndMetadataThroughDlopen) {
  void* h = dlopen(TSHA_PACKAGE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : {kPackageInfoExport, kInitializePackageExport, kFinalizePackageExport,
                           kRegisterExport, kResourceTableExport})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // The library inside, its platform layer too, stays private to the package,
  // also when the library is built shared.
  for (const char* name : {"_ZN4tsha4TSHA4InitEv", "_ZN4tsha22RegisterComponentsProcB5cxx11E"})
    EXPECT_EQ(dlsym(h, name), nullptr) << name;

  const auto* info = reinterpret_cast<TGetPackageInfoTable>(dlsym(h, kPackageInfoExport))();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->Description, "Velmor Secure Hash Algorithm");
  ASSERT_NE(info->Requires[0], nullptr);
  EXPECT_STREQ(info->Requires[0], "vcl40");
  EXPECT_EQ(info->Requires[1], nullptr);
  EXPECT_STREQ(info->Contains[0], "SHA");
  EXPECT_EQ(info->Flags & (pfDesignOnly | pfRunOnly), 0u);
  dlclose(h);
}

// `file`, when the machine has it, is the standard tool that must recognise them.
TEST_F(LoadedPackage, StandardToolsRecogniseTheImages) {
  if (std::system("command -v file >/dev/null 2>&1") != 0) GTEST_SKIP() << "no file(1)";
  const auto describe = [&](const char* name, const char* type) {
    TResourceStream r(FModule, name, type);
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.Memory()), static_cast<std::streamsize>(r.Size()));
    std::string out;
    FILE* f = popen(("file -b '" + path + "'").c_str(), "r");
    char buf[256];
    while (f != nullptr && std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
    if (f != nullptr) pclose(f);
    std::remove(path.c_str());
    return out;
  };
  EXPECT_NE(describe("TSHA", RT_BITMAP).find("PC bitmap, Windows 3.x format, 20 x 20 x 8"),
            std::string::npos);
  EXPECT_NE(
      describe("MAINICON", RT_ICON).find("MS Windows icon resource - 1 icon, 32x32, 16 colors"),
      std::string::npos);
}

}  // namespace
