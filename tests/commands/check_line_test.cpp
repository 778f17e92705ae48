// ParseCheckLine on its own: the fields the command acts on.
#include "check_line.h"

#include <gtest/gtest.h>

#include "awkward_tree.h"

namespace tsha::cmd {
namespace {

using Kind = CheckLine::Kind;
using Variant = CheckLine::Variant;

TEST(ParseCheckLine, Table) {
  const std::string good = tsha_test::kAbcSha1;
  struct Case {
    std::string line;
    Kind kind;
    Variant variant;
    std::string name;
  };
  const std::vector<Case> cases = {
      {good + "  a", Kind::kEntry, Variant::kUntagged, "a"},
      {good + " *a\r", Kind::kEntry, Variant::kUntagged, "a"},
      {"SHA1 (a b) = " + good, Kind::kEntry, Variant::kSha1, "a b"},
      {"SHA0 (a) = " + good, Kind::kEntry, Variant::kSha0, "a"},
      {"\\SHA0 (x\\\\y\\nz\\r) = " + good, Kind::kEntry, Variant::kSha0, "x\\y\nz\r"},
      {"\\" + good + "  \\\\", Kind::kEntry, Variant::kUntagged, "\\"},
      {"\\" + good + "  a\\", Kind::kInvalid, Variant::kUntagged, ""},
      {"SHA2 (a) = " + good, Kind::kInvalid, Variant::kUntagged, ""},
      {"SHA1 (a) = " + good.substr(1), Kind::kInvalid, Variant::kUntagged, ""},
      {"#" + good + "  a", Kind::kSkip, Variant::kUntagged, ""},
      {"\r", Kind::kSkip, Variant::kUntagged, ""},
      {"", Kind::kSkip, Variant::kUntagged, ""},
      {" ", Kind::kInvalid, Variant::kUntagged, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CheckLine parsed = ParseCheckLine(c.line);
    EXPECT_EQ(parsed.kind, c.kind);
    if (c.kind != Kind::kEntry) continue;
    EXPECT_EQ(parsed.variant, c.variant);
    EXPECT_EQ(parsed.name, c.name);
    EXPECT_EQ(parsed.digest[0], 0xa9);
    EXPECT_EQ(parsed.digest[19], 0x9d);
  }
}

}  // namespace
}  // namespace tsha::cmd
