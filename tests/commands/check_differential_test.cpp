// tsha -c against sha1sum -c 9.1 on random check lists: stdout bytes, stderr
// (program name aside) and status must agree on every one. The seed is fixed
// so a failure repeats; TSHA_DIFF_SEED and TSHA_DIFF_LISTS choose others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "command_runner.h"

namespace tsha_test {
namespace {

using namespace std::string_literals;

// Files of the tree, their digests (SHA-1 of the contents), and names that
// are not there. None starts with an unprintable byte and holds an
// apostrophe, where sha1sum's quoting is not what a shell reads.
struct Named {
  std::string name;
  std::string content;
};
// No two files share their content, so opening the wrong one shows up as a failed digest.
const std::vector<Named> kFiles = {
    {"e", ""},         {"a", "abc"},      {"b b", "b"},      {"x\\y", "x"},
    {"n\nl", "n"},     {"c\rr", "c"},     {"t\tt", "t"},     {"-", "dash"},
    {" lead", "lead"}, {"*star", "star"}, {"it's", "quote"}, {"p)q", "paren"},
};
// The last two need escaping. A missing name is listed with the digest of empty content, which is
// also that of "e": a program that lost the backslash of the third name would report a match.
const std::vector<std::string> kMissing = {"missing", "gone\n", "e\\"};

std::string Hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 80 up shift to 8..15 and not to a negative index.
  for (const unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Produces lists and options from one random generator. Each draw moves that generator on, so
// adding, removing or reordering a Pick changes what follows for a given seed. The distributions
// and shuffle belong to the standard library, so another library may make other lists from the
// same seed.
class ListMaker {
 public:
  explicit ListMaker(std::uint32_t seed) : rng_(seed) {}

  std::string List() {
    std::string list;
    // From 0 to 6 lines; none at all needs both draws to be 0, one list in 60.
    const int lines = Pick(6) + (Pick(10) == 0 ? 0 : 1);
    for (int k = 0; k < lines; ++k) list += Line();
    if (Pick(5) == 0 && !list.empty()) list.pop_back();  // no final newline
    return list;
  }

  std::vector<std::string> Options() {
    static const std::vector<std::string> all = {"--quiet", "--status", "--warn",
                                                 "-w",      "--strict", "--ignore-missing"};
    std::vector<std::string> out;
    for (const std::string& o : all)
      if (Pick(4) == 0) out.push_back(o);
    std::shuffle(out.begin(), out.end(), rng_);
    return out;
  }

  // Uniform from 0 to n - 1; n must be at least 1. Public because the test draws its own choices
  // from the same generator.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  // Seven draws in twelve leave the digest intact, and upper case changes just its spelling. The
  // others give a wrong digit, 39 digits, 41 digits, or a NUL inside.
  std::string Digest(const std::string& content) {
    std::string hex = Hex(Sha1(content));
    switch (Pick(12)) {
      case 0:
        // Flipping the lowest bit turns '0' into '1', but 'a' into a backquote and 'f' into 'g',
        // which are not hexadecimal.
        hex[static_cast<std::size_t>(Pick(40))] ^= 1;  // wrong, or not hexadecimal
        break;
      case 1:
        for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
      case 2:
        hex.pop_back();
        break;
      case 3:
        hex += "0";
        break;
      case 4:
        hex[static_cast<std::size_t>(Pick(40))] = '\0';
        break;
      default:
        break;
    }
    return hex;
  }

  // A name as a list would hold it: escaped when asked, with damage now and
  // then.
  std::string Name(bool& escaped) {
    std::string name;
    std::string content;
    if (Pick(6) == 0) {
      name = kMissing[static_cast<std::size_t>(Pick(static_cast<int>(kMissing.size())))];
    } else {
      const Named& f = kFiles[static_cast<std::size_t>(Pick(static_cast<int>(kFiles.size())))];
      name = f.name;
      content = f.content;
    }
    // Kept for Digest, which Line calls next; a missing name leaves it empty.
    content_ = content;
    // A name that needs escaping gets it seven times in eight, and one that does not gets it one
    // time in ten. A name with a newline left unescaped breaks its line in two.
    escaped = name.find_first_of("\\\n\r") != std::string::npos ? Pick(8) != 0 : Pick(10) == 0;
    if (!escaped) return name;
    std::string out;
    for (const char c : name) {
      if (c == '\\')
        out += "\\\\";
      else if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else
        out += c;
    }
    switch (Pick(10)) {
      case 0:
        out += "\\";  // a lone backslash at the end
        break;
      case 1:
        // Puts in an escape that this function does not otherwise write. It may land between the
        // two backslashes of an escaped one and so change how both are read.
        out.insert(static_cast<std::size_t>(Pick(static_cast<int>(out.size()) + 1)), "\\t");
        break;
      default:
        break;
    }
    return out;
  }

  // Two draws in fourteen give a comment or a blank-like line; the rest give a digest and a name,
  // in tagged or plain form, with possible damage.
  std::string Line() {
    switch (Pick(14)) {
      case 0:
        return "# comment " + std::to_string(Pick(100)) + "\n";
      case 1:
        // The s suffix keeps the NUL: as a plain literal that entry would end before its first
        // byte and be empty.
        return std::vector<std::string>{
            "\n", "\r\n", " \n", "\t\n", "\0\n"s, "\r\r\n"}[static_cast<std::size_t>(Pick(6))];
      default:
        break;
    }
    bool escaped = false;
    // Must run before Digest, because it sets content_ to the content of the file it picked.
    const std::string name = Name(escaped);
    const std::string digest = Digest(content_);
    std::string line;
    if (Pick(8) == 0) line += std::vector<std::string>{" ", "\t", "  "}[Pick(3)];
    // The mark that the name on this line is escaped; it stands after any leading blanks and
    // before the digest or tag.
    if (escaped) line += "\\";
    if (Pick(3) == 0) {
      // Repeated entries raise the odds of the usual form: "SHA1 (" comes up three times in eight,
      // and ") = " below twice in seven.
      static const std::vector<std::string> tags = {"SHA1 (",  "SHA1 (", "SHA1 (", "SHA1(",
                                                    "SHA1  (", "sha1 (", "SHA2 (", "SHA1 "};
      // The last entry holds ") = " twice, so the end of the name depends on which one the parser
      // takes.
      static const std::vector<std::string> equals = {
          ") = ", ") = ", ")=", ")\t= ", ") =  ", ") - ", ") = x) = "};
      line += tags[static_cast<std::size_t>(Pick(static_cast<int>(tags.size())))] + name;
      line += equals[static_cast<std::size_t>(Pick(static_cast<int>(equals.size())))] + digest;
    } else {
      // Some of these run into the name: a single space before " lead" reads like the usual two
      // spaces before "lead".
      static const std::vector<std::string> separators = {"  ", "  ",  " *",  " ",
                                                          "\t", "\t*", "   ", " \t"};
      line += digest;
      line += separators[static_cast<std::size_t>(Pick(static_cast<int>(separators.size())))];
      line += name;
    }
    // The line is not empty here, as Pick requires: even a shortened digest leaves 39 characters.
    // The NUL goes in front of an existing character, so it is not the last one.
    if (Pick(12) == 0)
      line.insert(static_cast<std::size_t>(Pick(static_cast<int>(line.size()))), 1, '\0');
    // Ends up after the name in the plain form but after the digest in the tagged one.
    switch (Pick(10)) {
      case 0:
        line += "\r";
        break;
      case 1:
        line += " ";
        break;
      default:
        break;
    }
    return line + "\n";
  }

  // Asks sha1sum itself for the digest, with text as its standard input, and packs the 40 hex
  // digits into 20 bytes that Digest spells out again. Results are kept by content, so a long run
  // starts at most twelve such processes.
  static std::string Sha1(const std::string& text) {
    static std::map<std::string, std::string> known;
    if (const auto it = known.find(text); it != known.end()) return it->second;
    const Outcome o = RunCommand({{"sha1sum"}, text});
    std::string& raw = known[text];
    for (std::size_t k = 0; k < 40; k += 2)
      raw += static_cast<char>(std::stoi(o.out.substr(k, 2), nullptr, 16));
    return raw;
  }

  std::mt19937 rng_;
  std::string content_;
};

// An unset or empty variable gives the fallback; text that does not start with a number makes
// stoul throw.
std::uint32_t FromEnvironment(const char* name, std::uint32_t otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? static_cast<std::uint32_t>(std::stoul(value))
                                            : otherwise;
}

// Each round draws two lists and a set of options, runs both programs in the same directory with
// the same input, and compares the outcomes.
TEST(CheckDifferential, RandomListsCheckAsSha1sumChecksThem) {
  if (!OracleIsCoreutils91()) GTEST_SKIP() << "the oracle is not sha1sum of coreutils 9.1";
  const std::uint32_t seed = FromEnvironment("TSHA_DIFF_SEED", 10);
  const std::uint32_t lists = FromEnvironment("TSHA_DIFF_LISTS", 1000);
  TempDir dir;
  for (const Named& f : kFiles) dir.Write(f.name, f.content);
  ListMaker maker(seed);
  std::uint32_t compared = 0;
  for (std::uint32_t k = 0; k < lists; ++k) {
    const std::string first = maker.List();
    const std::string second = maker.List();
    std::vector<std::string> args = maker.Options();
    args.insert(args.begin(), "-c");
    std::string input = "abc";  // for lines naming "-"
    switch (maker.Pick(4)) {
      case 0:  // one list from standard input, named or not
        input = first;
        if (maker.Pick(2) == 0) args.push_back("-");
        break;
      case 1:
        args.push_back("l1");
        args.push_back("l2");
        break;
      case 2:  // a file, then standard input
        input = second;
        args.push_back("l1");
        args.push_back("-");
        break;
      default:
        args.push_back("l1");
        break;
    }
    // Written anew each round, even when the arguments do not name them; neither name is in
    // kFiles, so the checked files stay as they were.
    dir.Write("l1", first);
    dir.Write("l2", second);
    std::vector<std::string> theirs = args;
    theirs.insert(theirs.begin(), "sha1sum");
    std::vector<std::string> ours = args;
    // The output must match with -j 1 and with -j 3 alike; sha1sum is given no such option.
    ours.insert(ours.begin(), {TshaPath(), "-j", maker.Pick(2) == 0 ? "1" : "3"});
    const Outcome expected = RunCommand({theirs, input, dir.Path()});
    const Outcome got = RunCommand({ours, input, dir.Path()});
    const bool same =
        got.out == expected.out && got.err == AsTsha(expected.err) && got.status == expected.status;
    ++compared;
    if (!same) {
      // Does not end the test by itself, so the count below is still printed. PrintToString shows
      // NULs and line breaks as escapes.
      ADD_FAILURE() << "list " << k << " of seed " << seed << "; l1:\n"
                    << ::testing::PrintToString(first) << "\nl2:\n"
                    << ::testing::PrintToString(second)
                    << "\nargs: " << ::testing::PrintToString(args)
                    << "\nsha1sum: " << ::testing::PrintToString(expected.out) << " "
                    << ::testing::PrintToString(expected.err) << " " << expected.status
                    << "\ntsha:    " << ::testing::PrintToString(got.out) << " "
                    << ::testing::PrintToString(got.err) << " " << got.status;
      // Stops at the first difference. To see list k again, run from the start with the same seed,
      // since it depends on the draws before it.
      break;
    }
  }
  std::cout << "compared " << compared << " random check lists with sha1sum (seed " << seed
            << ")\n";
}

}  // namespace
}  // namespace tsha_test
