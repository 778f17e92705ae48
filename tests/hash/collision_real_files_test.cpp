// No detection on real files: a few hundred MiB of what the system keeps in
// /usr/lib and /usr/share (libraries, fonts, images, text, archives). Skips
// where neither exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tsha/collision.h"
#include "tsha_test/support.h"

namespace {

namespace fs = std::filesystem;

TEST(CollisionRealFiles, NoDetectionAndTrueDigests) {
  // The budget is tested before a file is read, so each root can overshoot its 150 MiB by less
  // than the 24 MiB allowed for one file.
  constexpr std::uintmax_t kPerRoot = std::uintmax_t{150} << 20;
  constexpr std::uintmax_t kLargest = std::uintmax_t{24} << 20;
  std::uintmax_t total = 0;
  std::size_t files = 0;
  std::vector<char> data;
  for (const char* root : {"/usr/lib", "/usr/share"}) {
    const std::uintmax_t stop = total + kPerRoot;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    // The overloads taking ec do not throw on file system errors. An error on a single file is
    // overwritten by increment(ec) before the loop tests ec again; an error from increment itself
    // ends the walk of this root.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator() && total < stop; it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      const std::uintmax_t size = it->file_size(ec);
      if (ec || size == 0 || size > kLargest) continue;
      std::ifstream in(it->path(), std::ios::binary);
      if (!in) continue;
      data.resize(size);
      // The buffer is reused, so a file that now yields fewer bytes than its reported size is left
      // out instead of being hashed with the previous file's tail.
      if (!in.read(data.data(), static_cast<std::streamsize>(size))) continue;
      tsha::TCollisionDetector d;
      d.Update(data.data(), data.size());
      const tsha::TSHADigest digest = d.Finish();
      EXPECT_FALSE(d.Detected()) << it->path() << ": block " << d.FirstDetectedBlock();
      EXPECT_EQ(digest, tsha_test::OracleSha1(data.data(), data.size())) << it->path();
      total += data.size();
      ++files;
    }
  }
  if (files == 0) GTEST_SKIP() << "no /usr/lib or /usr/share to read";
  std::cout << "[          ] " << files << " files, " << (total >> 20) << " MiB\n";
}

}  // namespace
