// ParseCheckLine on its own: the fields the command acts on.
#include "check_line.h"

#include <gtest/gtest.h>

#include "awkward_tree.h"

namespace tsha::cmd {
namespace {

using Kind = CheckLine::Kind;
using Variant = CheckLine::Variant;
using Format = CheckLine::Format;
using namespace std::string_literals;

// Feeds single lines to ParseCheckLine and compares the kind, variant, name and digest bytes it
// returns. The format travels beside the line as an argument that the parser both obeys and
// updates, so each test sets it first. The table starts every row undecided, the next test starts
// from a fixed format, and the last adds the argument that tells whether the list came from
// standard input.
TEST(ParseCheckLine, Table) {
  const std::string good = tsha_test::kAbcSha1;
  struct Case {
    std::string line;
    Kind kind;
    Variant variant;
    std::string name;
    // Rows that leave this out expect the line to decide nothing, as with tagged lines, skipped
    // lines and untagged digests cut short by a NUL.
    Format decided = Format::kUndecided;  // the format after the line
  };
  // The s suffix matters where a literal holds a NUL: "\0"s is one byte long, while a bare "\0"
  // would turn into an empty string and be skipped instead of rejected.
  const std::vector<Case> cases = {
      {good + "  a", Kind::kEntry, Variant::kUntagged, "a", Format::kWithMarker},
      {good + " *a\r", Kind::kEntry, Variant::kUntagged, "a", Format::kWithMarker},
      {"SHA1 (a b) = " + good, Kind::kEntry, Variant::kSha1, "a b"},
      {"SHA0 (a) = " + good, Kind::kEntry, Variant::kSha0, "a"},
      {"\\SHA0 (x\\\\y\\nz\\r) = " + good, Kind::kEntry, Variant::kSha0, "x\\y\nz\r"},
      {"\\" + good + "  \\\\", Kind::kEntry, Variant::kUntagged, "\\", Format::kWithMarker},
      {"\\" + good + "  a\\", Kind::kInvalid, Variant::kUntagged, "", Format::kWithMarker},
      {"SHA2 (a) = " + good, Kind::kInvalid, Variant::kUntagged, ""},
      {"SHA1 (a) = " + good.substr(1), Kind::kInvalid, Variant::kUntagged, ""},
      {"#" + good + "  a", Kind::kSkip, Variant::kUntagged, ""},
      {"\r", Kind::kSkip, Variant::kUntagged, ""},
      {"", Kind::kSkip, Variant::kUntagged, ""},
      {" ", Kind::kInvalid, Variant::kUntagged, ""},
      {"\t " + good + "  a", Kind::kEntry, Variant::kUntagged, "a", Format::kWithMarker},
      {"\r" + good + "  a", Kind::kInvalid, Variant::kUntagged, ""},
      {good + " \va", Kind::kEntry, Variant::kUntagged, "\va", Format::kWithoutMarker},
      // One byte after the blank is a name, whatever it is; none decides nothing.
      {good + "  ", Kind::kEntry, Variant::kUntagged, " ", Format::kWithoutMarker},
      {good + " ", Kind::kInvalid, Variant::kUntagged, ""},
      // A line rejected for its name still decides the format.
      {"\\" + good + "  a\\q", Kind::kInvalid, Variant::kUntagged, "", Format::kWithMarker},
      // NULs: only a newline ends a line; a name ends at its first NUL.
      {"\0"s, Kind::kInvalid, Variant::kUntagged, ""},
      {good + "  a\0b"s, Kind::kEntry, Variant::kUntagged, "a", Format::kWithMarker},
      {"SHA1 (e\0)x) = "s + good, Kind::kEntry, Variant::kSha1, "e"},
      {"SHA1 (e) = "s + good + "\0 junk"s, Kind::kEntry, Variant::kSha1, "e"},
      {"SHA1 (e) = "s + good + " ", Kind::kInvalid, Variant::kUntagged, ""},
      {"\\SHA1 (e\0) = "s + good, Kind::kInvalid, Variant::kUntagged, ""},
      {good.substr(0, 4) + "\0"s + good.substr(5) + "  a", Kind::kInvalid, Variant::kUntagged, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Format format = Format::kUndecided;
    const CheckLine parsed = ParseCheckLine(c.line, format);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(format, c.decided);
    // A skipped or invalid row carries filler in variant and name, so its comparison stops here;
    // the format above is checked for rejected lines too.
    if (c.kind != Kind::kEntry) continue;
    EXPECT_EQ(parsed.variant, c.variant);
    EXPECT_EQ(parsed.name, c.name);
    EXPECT_EQ(parsed.digest[0], 0xa9);
    EXPECT_EQ(parsed.digest[19], 0x9d);
  }
}

TEST(ParseCheckLine, FormatOnceDecidedHolds) {
  const std::string good = tsha_test::kAbcSha1;
  Format format = Format::kWithoutMarker;
  // With no marker expected, one blank is the whole separator and the second blank already belongs
  // to the name.
  EXPECT_EQ(ParseCheckLine(good + "  a", format).name, " a");
  format = Format::kWithMarker;
  // Here the byte after the blank has to be a marker; the letter a is none, so the line is
  // rejected and the format stays as it was.
  EXPECT_EQ(ParseCheckLine(good + " a", format).kind, Kind::kInvalid);
  EXPECT_EQ(format, Format::kWithMarker);
}

TEST(ParseCheckLine, AListFromStandardInputCannotNameIt) {
  const std::string good = tsha_test::kAbcSha1;
  // The last line holds "-" only up to its NUL, so the refusal has to look at the name after it is
  // cut.
  for (const std::string& line : {good + "  -", "SHA1 (-) = " + good, good + "  -\0x"s}) {
    Format format = Format::kUndecided;
    EXPECT_EQ(ParseCheckLine(line, format, true).kind, Kind::kInvalid);
    EXPECT_EQ(ParseCheckLine(line, format, false).name, "-");
  }
}

}  // namespace
}  // namespace tsha::cmd
