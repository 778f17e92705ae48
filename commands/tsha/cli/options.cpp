/*
 * Turns the command line into a ParsedOptions: an action, the option values, the file names and,
 * on failure, a message. ParseOptions walks argv once, looks up each long or short spelling in its
 * table and hands the resulting Id and value to Parser::Apply, which changes the result in place.
 * Apply returns false for help, version or a bad value, and the walk ends there with what has been
 * gathered so far. Only a walk that reaches the end goes on to Validate, since conflicts between
 * options depend on the final state and not on a single option.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace tsha::cmd {
namespace {

// Both tables map to these, so "-c" and "--check" reach the same case in Apply and cannot drift
// apart.
enum class Id {
  kBinary,
  kCheck,
  kTag,
  kText,
  kZero,
  kIgnoreMissing,
  kQuiet,
  kStatus,
  kStrict,
  kWarn,
  kAlgorithm,
  kRecursive,
  kFollow,
  kJobs,
  kNoDetectCollisions,
  kHelp,
  kVersion,
};

// The name is held without its leading dashes, as the parser strips them before it compares.
struct LongOption {
  std::string_view name;
  Id id;
  bool takesArgument;
};

// In sha1sum's order, which its ambiguity messages follow; ours after --text.
constexpr LongOption kLongOptions[] = {
    {"check", Id::kCheck, false},
    {"ignore-missing", Id::kIgnoreMissing, false},
    {"quiet", Id::kQuiet, false},
    {"status", Id::kStatus, false},
    {"warn", Id::kWarn, false},
    {"strict", Id::kStrict, false},
    {"tag", Id::kTag, false},
    {"zero", Id::kZero, false},
    {"binary", Id::kBinary, false},
    {"text", Id::kText, false},
    {"algorithm", Id::kAlgorithm, true},
    {"recursive", Id::kRecursive, false},
    {"follow", Id::kFollow, false},
    {"jobs", Id::kJobs, true},
    {"no-detect-collisions", Id::kNoDetectCollisions, false},
    {"help", Id::kHelp, false},
    {"version", Id::kVersion, false},
};

struct ShortOption {
  char letter;
  Id id;
  bool takesArgument;
};

// Looked up by exact letter, so the order has no meaning here, unlike in the long table. Options
// without an entry, such as --strict and --tag, have only their long form.
constexpr ShortOption kShortOptions[] = {
    {'b', Id::kBinary, false},    {'c', Id::kCheck, false},  {'t', Id::kText, false},
    {'z', Id::kZero, false},      {'w', Id::kWarn, false},   {'a', Id::kAlgorithm, true},
    {'r', Id::kRecursive, false}, {'L', Id::kFollow, false}, {'j', Id::kJobs, true},
};

// The second argument must already be in lower case, as only the first is folded. Just A to Z are
// folded, whatever the locale. The size test comes first because std::equal would otherwise read
// past the end of a shorter second text.
bool EqualsIgnoringCase(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() &&
         std::equal(a.begin(), a.end(), lower.begin(),
                    [](char x, char y) { return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y; });
}

// Holds references into the caller's result, which must outlive it. Its only state of its own is
// binaryOrText_.
class Parser {
 public:
  explicit Parser(ParsedOptions& result) : result_(result), o_(result.options) {}

  // False when parsing stops (help, version or an error).
  bool Apply(Id id, std::string_view value) {
    switch (id) {
      case Id::kBinary:
        o_.binary = true;
        // Recorded apart from o_.binary, which --tag sets too and which is false both by --text
        // and when it was never touched. Validate needs to know that one of the two options was
        // really given.
        binaryOrText_ = true;
        break;
      case Id::kText:
        o_.binary = false;
        binaryOrText_ = true;
        break;
      case Id::kCheck:
        o_.check = true;
        break;
      // --tag implies binary mode; a later --text contradicts it.
      case Id::kTag:
        o_.tag = true;
        o_.binary = true;
        break;
      case Id::kZero:
        o_.zero = true;
        break;
      case Id::kIgnoreMissing:
        o_.ignoreMissing = true;
        break;
      case Id::kQuiet:
        // --quiet, --status and --warn switch each other off, so the last one given wins:
        // "--status --warn" leaves only warn set. Validate therefore finds at most one of them.
        o_.quiet = true;
        o_.status = false;
        o_.warn = false;
        break;
      case Id::kStatus:
        o_.status = true;
        o_.quiet = false;
        o_.warn = false;
        break;
      case Id::kWarn:
        o_.warn = true;
        o_.quiet = false;
        o_.status = false;
        break;
      case Id::kStrict:
        o_.strict = true;
        break;
      case Id::kRecursive:
        o_.recursive = true;
        break;
      case Id::kFollow:
        o_.follow = true;
        break;
      case Id::kAlgorithm:
        // The whole name is needed, in any case: "SHA1" is accepted, "sha" is not.
        if (EqualsIgnoringCase(value, "sha1")) {
          o_.type = htSHA1;
        } else if (EqualsIgnoringCase(value, "sha0")) {
          o_.type = htSHA;
        } else {
          return Fail("invalid argument '" + std::string(value) + "' for '--algorithm'\n" +
                      "Valid arguments are:\n  - 'sha1'\n  - 'sha0'");
        }
        break;
      case Id::kJobs: {
        unsigned jobs = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
        // from_chars takes no sign, blank or prefix for an unsigned number, and end must reach the
        // end of the value: "4x" stops after the 4 and is refused, as are "", "+4", "0" and
        // "4097". A number too large for unsigned is reported through ec.
        if (ec != std::errc() || end != value.data() + value.size() || jobs == 0 || jobs > 4096)
          return Fail("invalid number of jobs: '" + std::string(value) + "' (expected 1 to 4096)");
        o_.jobs = jobs;
        break;
      }
      case Id::kNoDetectCollisions:
        o_.detectCollisions = false;
        break;
      case Id::kHelp:
        // Stops at once, so later arguments are not looked at and Validate does not run: "--tag
        // --text --help" still gives the help. An error in an earlier argument comes first,
        // though.
        result_.action = ParsedOptions::Action::kHelp;
        return false;
      case Id::kVersion:
        result_.action = ParsedOptions::Action::kVersion;
        return false;
    }
    return true;
  }

  // Returns false so that Apply can report the error and stop in one statement; the other callers
  // ignore the value.
  bool Fail(std::string message) {
    result_.action = ParsedOptions::Action::kUsageError;
    result_.error = std::move(message);
    return false;
  }

  // Checks the combinations, in the order sha1sum reports them.
  void Validate() {
    // The order of the options matters here: "--text --tag" passes, because --tag turned binary
    // back on, while "--tag --text" ends with binary false and fails. As the tests form one chain,
    // only the first conflict is reported.
    if (o_.tag && !o_.binary) {
      Fail("--tag does not support --text mode");
    } else if (o_.check && o_.zero) {
      Fail("the --zero option is not supported when verifying checksums");
    } else if (o_.check && o_.tag) {
      Fail("the --tag option is meaningless when verifying checksums");
    } else if (o_.check && binaryOrText_) {
      Fail("the --binary and --text options are meaningless when verifying checksums");
    } else if (o_.check && o_.recursive) {
      Fail("the --recursive option is meaningless when verifying checksums");
    } else if (!o_.check && o_.ignoreMissing) {
      Fail("the --ignore-missing option is meaningful only when verifying checksums");
    } else if (!o_.check && o_.status) {
      Fail("the --status option is meaningful only when verifying checksums");
    } else if (!o_.check && o_.warn) {
      Fail("the --warn option is meaningful only when verifying checksums");
    } else if (!o_.check && o_.quiet) {
      Fail("the --quiet option is meaningful only when verifying checksums");
    } else if (!o_.check && o_.strict) {
      Fail("the --strict option is meaningful only when verifying checksums");
    } else if (o_.follow && !o_.recursive) {
      Fail("the --follow option is meaningful only with --recursive");
    }
  }

 private:
  ParsedOptions& result_;
  Options& o_;
  bool binaryOrText_ = false;
};

}  // namespace

ParsedOptions ParseOptions(int argc, char** argv) {
  ParsedOptions result;
  Parser parser(result);
  // The variable counts when it is merely set, even to nothing. Without it, options may follow
  // file names: "a -c" checks a. With it, the first file name ends the options and "-c" becomes a
  // file as well.
  const bool permute = std::getenv("POSIXLY_CORRECT") == nullptr;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    // The size test lets a lone "-" through as a file name.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      result.options.files.emplace_back(arg);
      if (!permute) optionsEnded = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::string_view body = arg.substr(2);
      const std::size_t eq = body.find('=');
      const std::string_view name = body.substr(0, eq);
      const LongOption* match = nullptr;
      std::string candidates;
      int prefixMatches = 0;
      for (const LongOption& option : kLongOptions) {
        // An exact name ends the search and resets the count, so that it would win even over
        // longer names beginning with it.
        if (option.name == name) {
          match = &option;
          prefixMatches = 1;
          break;
        }
        // An abbreviation is accepted when it fits one name: "--ver" finds version, but "--st"
        // fits status and strict, and both are listed in table order as candidates.
        if (option.name.starts_with(name)) {
          if (prefixMatches++ == 0) match = &option;
          candidates += " '--" + std::string(option.name) + "'";
        }
      }
      if (prefixMatches > 1) {
        parser.Fail("option '" + std::string(arg) + "' is ambiguous; possibilities:" + candidates);
        return result;
      }
      if (match == nullptr) {
        parser.Fail("unrecognized option '" + std::string(arg) + "'");
        return result;
      }
      // Messages from here on give the full name, even when an abbreviation was typed: "--jo" at
      // the end of the line reports '--jobs'.
      const std::string spelled = "--" + std::string(match->name);
      std::string_view value;
      // An '=' with nothing after it still counts as an argument: "--jobs=" passes an empty value,
      // which Apply then refuses, instead of taking the next word.
      if (eq != std::string_view::npos) {
        if (!match->takesArgument) {
          parser.Fail("option '" + spelled + "' doesn't allow an argument");
          return result;
        }
        value = body.substr(eq + 1);
      } else if (match->takesArgument) {
        // The next word is taken whatever it looks like, so in "--jobs --" the "--" is the value
        // and does not end the options.
        if (++k == argc) {
          parser.Fail("option '" + spelled + "' requires an argument");
          return result;
        }
        value = argv[k];
      }
      if (!parser.Apply(match->id, value)) return result;
      continue;
    }
    // Letters can be joined, and each takes effect before the next is looked up: "-bz" applies b
    // and then z.
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const char letter = arg[i];
      const ShortOption* match = nullptr;
      for (const ShortOption& option : kShortOptions)
        if (option.letter == letter) match = &option;
      if (match == nullptr) {
        parser.Fail(std::string("invalid option -- '") + letter + "'");
        return result;
      }
      std::string_view value;
      if (match->takesArgument) {
        // The rest of the word is the value if there is any, otherwise the next word is: "-rj4"
        // and "-rj 4" both give 4 jobs. An '=' is not skipped, so "-j=4" passes "=4" and fails.
        if (i + 1 < arg.size()) {
          value = arg.substr(i + 1);
        } else if (++k < argc) {
          value = argv[k];
        } else {
          parser.Fail(std::string("option requires an argument -- '") + letter + "'");
          return result;
        }
        // The remaining characters were the value, or there were none; moving to the end keeps
        // them from being read as letters.
        i = arg.size();
      }
      if (!parser.Apply(match->id, value)) return result;
    }
  }
  parser.Validate();
  return result;
}

// One string literal joined from its lines, so the caller must not free it. The option tables do
// not feed it; a new option has to be described here as well.
const char* HelpText() {
  return "Usage: tsha [OPTION]... [FILE]...\n"
         "Print or check SHA1 (160-bit) checksums, or those of the original SHA of\n"
         "FIPS 180 (\"SHA0\").\n"
         "\n"
         "With no FILE, or when FILE is -, read standard input.\n"
         "  -a, --algorithm=NAME  sha1 (default) or sha0\n"
         "  -b, --binary          read in binary mode\n"
         "  -c, --check           read checksums from the FILEs and check them\n"
         "      --tag             create a BSD-style checksum\n"
         "  -t, --text            read in text mode (default)\n"
         "  -z, --zero            end each output line with NUL, not newline,\n"
         "                          and disable file name escaping\n"
         "  -r, --recursive       hash the files under each directory, in sorted order\n"
         "  -L, --follow          with -r, follow symbolic links\n"
         "  -j, --jobs=N          hash N files at once (default: one per core; one\n"
         "                          for uncached files on a rotational disk)\n"
         "      --no-detect-collisions  don't check SHA-1 input for collision attacks\n"
         "                          (by default a file built by a known attack, such\n"
         "                          as the shattered PDFs, is reported and fails)\n"
         "\n"
         "The following five options are useful only when verifying checksums:\n"
         "      --ignore-missing  don't fail or report status for missing files\n"
         "      --quiet           don't print OK for each successfully verified file\n"
         "      --status          don't output anything, status code shows success\n"
         "      --strict          exit non-zero for improperly formatted checksum lines\n"
         "  -w, --warn            warn about improperly formatted checksum lines\n"
         "\n"
         "      --help        display this help and exit\n"
         "      --version     output version information and exit\n"
         "\n"
         "The sums are computed as described in FIPS-180-1 (SHA1) and FIPS-180 (SHA0).\n"
         "When checking, the input should be a former output of this program or of\n"
         "sha1sum; lines tagged SHA1 or SHA0 are checked with that variant, untagged\n"
         "lines with the one chosen by -a.\n"
         "The default mode is to print a line with: checksum, a space,\n"
         "a character indicating input mode ('*' for binary, ' ' for text\n"
         "or where binary is insignificant), and name for each FILE.\n"
         "\n"
         "Note: There is no difference between binary mode and text mode on GNU systems.\n"
         "A progress bar is shown on a terminal when the work takes more than a second.\n";
}

}  // namespace tsha::cmd
