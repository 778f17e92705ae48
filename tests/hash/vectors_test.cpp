// Every known digest, through the library and through the independent model.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tsha_test/model.h"
#include "tsha_test/support.h"

namespace {

struct Vector {
  tsha::THashType type;
  std::vector<std::uint8_t> message;
  std::string digest;
  std::string line;
};

// Each line reads as variant, repeat count, quoted text, digest. A file that cannot be opened
// yields an empty list, which the count check in the test turns into a failure.
std::vector<Vector> LoadVectors() {
  std::ifstream in(tsha_test::DataDir() + "/vectors/digests.txt");
  std::vector<Vector> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string variant;
    std::size_t repeat = 0;
    fields >> variant >> repeat;
    // First and last quote, so the text may itself hold spaces or quotes. For a line starting sha1
    // 2 "ab" they sit at 7 and 10, and substr(8, 2) gives ab.
    const auto open = line.find('"'), close = line.rfind('"');
    const std::string text = line.substr(open + 1, close - open - 1);
    Vector v{variant == "sha1" ? tsha::htSHA1 : tsha::htSHA, {}, {}, line};
    // A repeat of 0 leaves the message empty.
    for (std::size_t k = 0; k < repeat; ++k)
      v.message.insert(v.message.end(), text.begin(), text.end());
    std::istringstream(line.substr(close + 1)) >> v.digest;
    out.push_back(std::move(v));
  }
  return out;
}

TEST(Vectors, LibraryAndModelGiveEveryKnownDigest) {
  const auto vectors = LoadVectors();
  ASSERT_EQ(vectors.size(), 9u) << "vectors/digests.txt not found or incomplete";
  for (const auto& v : vectors) {
    tsha::TSHA sha(nullptr);
    sha.SetHashType(v.type);
    sha.Init();
    sha.Update(v.message.data(), static_cast<std::uint32_t>(v.message.size()));
    sha.Finish();
    // Compared as text, so the file's digests must be in the uppercase that GetHashString gives.
    EXPECT_EQ(sha.GetHashString(), v.digest) << v.line;
    EXPECT_EQ(tsha_test::Hex(tsha_test::ModelDigest(v.message, v.type)), v.digest) << v.line;
  }
}

}  // namespace
