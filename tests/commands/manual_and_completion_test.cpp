// The manual page and the shell completions against what the command takes,
// so that neither drifts from --help.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "command_runner.h"

namespace tsha_test {
namespace {

// Checks that three accounts of the tsha options agree: the --help output of the command, the bold
// entries in the manual source and what the bash completion function offers. Help and manual go
// through the same word scanner, so both give sets of names without their values, and comparing
// them ignores order and repeats. Bash completion is run in a child shell, while the zsh and fish
// scripts are only parsed.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The options named in text: words of a dash or two and letters, digits or
// dashes, each at the start of the text or after a character that is not
// part of a word (a blank, '*', ',').
std::set<std::string> Options(const std::string& text) {
  std::set<std::string> found;
  const auto inWord = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A dash inside a word starts nothing, so "--dry-run" is one option and not also "-run".
    if (text[i] != '-' || (i > 0 && inWord(text[i - 1]))) continue;
    std::size_t end = i + (i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1);
    // A letter must follow the dashes, which leaves out a lone "-", a bare "--" and numbers such
    // as "-1".
    if (end >= text.size() || !std::isalpha(static_cast<unsigned char>(text[end]))) continue;
    while (end < text.size() && inWord(text[end])) ++end;
    found.insert(text.substr(i, end - i));
    // i now stands on the character that ended the word. The loop's ++i may step over it, as it
    // cannot be a dash.
    i = end;
  }
  return found;
}

// Options in --help: the words of its option lines, which start with blanks and a dash.
std::set<std::string> HelpOptions() {
  const Outcome help = RunCommand({{TshaPath(), "--help"}});
  // Not an ASSERT, which can only return from a void function.
  EXPECT_EQ(help.status, 0);
  std::set<std::string> found;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == 0 || first == std::string::npos || line[first] != '-') continue;
    // Two blanks end the option words, so dashes in the description don't count. The search starts
    // after the indent, which may itself be two blanks; with no such gap the whole line is kept.
    const std::string words = line.substr(0, line.find("  ", line.find_first_not_of(' ')));
    for (const std::string& o : Options(words)) found.insert(o);
  }
  return found;
}

TEST(ManualPage, DocumentsEveryOptionOfHelpAndNoOther) {
  const std::string page = ReadAll(TSHA_SOURCE_DIR "/docs/man/tsha.1.scd");
  ASSERT_FALSE(page.empty());
  // The OPTIONS section's entries are lines of bold options: *-a*, *--algorithm*=_NAME_
  const std::size_t from = page.find("# OPTIONS"), to = page.find("\n# ", from + 1);
  ASSERT_NE(from, std::string::npos);
  std::set<std::string> documented;
  // If OPTIONS is the last section, to is npos and substr simply runs to the end of the page.
  std::istringstream lines(page.substr(from, to - from));
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("*-"))
      for (const std::string& o : Options(line)) documented.insert(o);
  const std::set<std::string> help = HelpOptions();
  // Two empty sets would be equal, so a help layout that is no longer recognized has to fail here.
  ASSERT_GT(help.size(), 10u);
  EXPECT_EQ(documented, help);
}

TEST(ManualPage, EveryPageRendersWithoutWarnings) {
  if (RunCommand({{"sh", "-c", "command -v man"}}).status != 0) GTEST_SKIP() << "no man here";
  for (const char* page : {"tsha.1", "tsha-design.1", "tsha.3"}) {
    const std::string path = std::string(TSHA_MAN_DIR) + "/" + page;
    // The order of the redirections matters: stderr first joins the captured stdout, then the page
    // itself is dropped, so o.out holds warnings alone.
    const Outcome o = RunCommand(
        {{"sh", "-c", "MANWIDTH=80 man --warnings -E UTF-8 -l \"$0\" 2>&1 >/dev/null", path}});
    EXPECT_EQ(o.status, 0) << page;
    EXPECT_EQ(o.out, "") << page;
    const Outcome text = RunCommand({{"sh", "-c", "MANWIDTH=80 man -E UTF-8 -l \"$0\"", path}});
    EXPECT_NE(text.out.find("NAME"), std::string::npos) << page;
  }
}

// COMPREPLY of bash's completion function for the words typed so far.
std::string Complete(const std::string& words, const std::string& cwd = {}) {
  // The words are pasted in as bash source, so '' becomes an empty last word: "tsha -a ''" gives
  // three words and COMP_CWORD 2. With no replies printf still prints one empty line.
  const std::string script = "source \"$0\"; COMP_WORDS=(" + words +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tsha;"
                             " printf '%s\\n' \"${COMPREPLY[@]}\"";
  const Outcome o = RunCommand(
      {{"bash", "-c", script, TSHA_SOURCE_DIR "/commands/completions/tsha.bash"}, "", cwd});
  EXPECT_EQ(o.status, 0) << o.err;
  return o.out;
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) lines.insert(l);
  return lines;
}

TEST(BashCompletion, CompletesOptionsValuesAndFiles) {
  TempDir dir;
  // Both names begin with "no" but only this one with "note", which the last two cases tell apart.
  dir.Write("notes.txt", "x");
  dir.Write("nothing.bin", "x");
  struct Case {
    const char* words;
    std::set<std::string> expected;
  } const cases[] = {
      {"tsha --alg", {"--algorithm="}},
      {"tsha --algorithm=sha0", {"--algorithm=sha0"}},
      {"tsha -a ''", {"sha1", "sha0"}},
      {"tsha -a sha0", {"sha0"}},
      {"tsha --st", {"--status", "--strict"}},
      {"tsha -c note", {"notes.txt"}},
      {"tsha -r no", {"notes.txt", "nothing.bin"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lines(Complete(c.words, dir.Path())), c.expected) << c.words;
}

TEST(BashCompletion, OffersEveryLongOptionOfHelp) {
  std::set<std::string> offered;
  // An option that takes a value is offered as "--algorithm=", but HelpOptions stops before the
  // "=", so it is cut here.
  for (const std::string& l : Lines(Complete("tsha --")))
    offered.insert(l.ends_with("=") ? l.substr(0, l.size() - 1) : l);
  // Short options pass unchecked, and an offer that help lacks does not fail.
  for (const std::string& o : HelpOptions())
    EXPECT_TRUE(!o.starts_with("--") || offered.count(o)) << o;
}

TEST(ShellCompletion, ZshAndFishScriptsParse) {
  struct Shell {
    const char* name;
    const char* file;
  } const shells[] = {{"zsh", "_tsha"}, {"fish", "tsha.fish"}};
  int checked = 0;
  for (const Shell& sh : shells) {
    if (RunCommand({{"sh", "-c", std::string("command -v ") + sh.name}}).status != 0) continue;
    // With -n the shell reads the script for syntax without running it.
    const Outcome o = RunCommand(
        {{sh.name, "-n", TSHA_SOURCE_DIR "/commands/completions/" + std::string(sh.file)}});
    EXPECT_EQ(o.status, 0) << sh.name << ": " << o.err;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "neither zsh nor fish is installed";
}

}  // namespace
}  // namespace tsha_test
