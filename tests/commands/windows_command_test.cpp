// tsha.exe run as a child process: arguments in UTF-16, names printed as
// UTF-8, standard input and output as bytes, -r over a tree, and errors.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "line_reader.h"
#include "tsha_test/child_process_win32.h"
#include "tsha_test/support.h"
#include "tsha_test/temp_dir.h"
#include "wide_text_win32.h"

namespace {

using tsha_test::TempDir;
using tsha_test::Wide;
using Result = tsha_test::ChildResult;

std::string Digest(const std::string& bytes) {
  return tsha_test::Hex(tsha_test::OracleSha1(bytes.data(), bytes.size()), false);
}

void WriteFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(Wide(dir + "/" + name)), std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

// Runs tsha.exe in dir with args (UTF-8) and input piped to it.
Result RunTsha(const std::string& dir, const std::vector<std::string>& args,
               const std::string& input = {}) {
  return tsha_test::RunChild(TSHA_BINARY, dir, args, input);
}

TEST(WindowsCommand, NameOutsideTheAnsiCodePageRoundTripsThroughCheck) {
  TempDir dir;
  const std::string name = "h\xC3\xA9llo_\xCE\xA9_\xE4\xB8\xAD.txt";  // héllo_Ω_中.txt
  WriteFile(dir.Path(), name, "abc");
  const Result hashed = RunTsha(dir.Path(), {name});
  EXPECT_EQ(hashed.status, 0u) << hashed.err;
  EXPECT_EQ(hashed.out, Digest("abc") + "  " + name + "\n");
  WriteFile(dir.Path(), "list.sha1", hashed.out);

  const Result checked = RunTsha(dir.Path(), {"-c", "list.sha1"});
  EXPECT_EQ(checked.status, 0u) << checked.err;
  EXPECT_EQ(checked.out, name + ": OK\n");

  WriteFile(dir.Path(), name, "abd");
  const Result changed = RunTsha(dir.Path(), {"-c", "list.sha1"});
  EXPECT_EQ(changed.status, 1u);
  EXPECT_EQ(changed.out, name + ": FAILED\n");
}

TEST(WindowsCommand, StandardInputAndOutputAreBytes) {
  TempDir dir;
  const std::string bytes(
      "a\r\nb\x1a"
      "cd",
      7);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-"}, {"-t", "-"}, {"-b", "-"}}) {
    const Result r = RunTsha(dir.Path(), args, bytes);
    EXPECT_EQ(r.status, 0u) << r.err;
    const std::string marker = args.size() == 2 && args[0] == "-b" ? " *" : "  ";
    EXPECT_EQ(r.out, Digest(bytes) + marker + "-\n") << args.size();
  }
}

TEST(WindowsCommand, RecursiveWalkInNameOrder) {
  TempDir dir;
  std::filesystem::create_directories(std::filesystem::path(Wide(dir.Path("t/sub/deeper"))));
  WriteFile(dir.Path(), "t/b", "2");
  WriteFile(dir.Path(), "t/a", "1");
  WriteFile(dir.Path(), "t/sub/deeper/c", "3");
  WriteFile(dir.Path(), "t/sub/\xCE\xA9", "4");
  const Result r = RunTsha(dir.Path(), {"-r", "t"});
  EXPECT_EQ(r.status, 0u) << r.err;
  EXPECT_EQ(r.out, Digest("1") + "  t/a\n" + Digest("2") + "  t/b\n" + Digest("3") +
                       "  t/sub/deeper/c\n" + Digest("4") + "  t/sub/\xCE\xA9\n");
}

TEST(WindowsCommand, MissingFileIsReportedAndTheOthersHashed) {
  TempDir dir;
  WriteFile(dir.Path(), "here", "x");
  const Result r = RunTsha(dir.Path(), {"missing", "here"});
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.out, Digest("x") + "  here\n");
  EXPECT_EQ(r.err, "tsha: missing: No such file or directory\n");

  const Result check = RunTsha(dir.Path(), {"-c", "no-such-list"});
  EXPECT_EQ(check.status, 1u);
  EXPECT_EQ(check.err, "tsha: no-such-list: No such file or directory\n");
}

// NTFS names are UTF-16 that need not be valid. Each converts to the
// command's UTF-8 and back to itself; a lone surrogate becomes its code
// point's three bytes, as WTF-8 writes it, where the system's conversion
// gives U+FFFD, which names another file.
TEST(WindowsNames, EveryNameConvertsToUtf8AndBackToItself) {
  const std::pair<std::wstring, std::string> cases[] = {
      {L"plain", "plain"},
      {L"\xD800", "\xED\xA0\x80"},
      {L"a\xDBFF", "a\xED\xAF\xBF"},
      {L"\xDC00z", "\xED\xB0\x80z"},
      {L"\xDFFF\xD800", "\xED\xBF\xBF\xED\xA0\x80"},            // a low before a high: no pair
      {L"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80"},  // a high, then a pair
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {L"\xFFFD", "\xEF\xBF\xBD"},
  };
  for (const auto& [wide, utf8] : cases) {
    EXPECT_EQ(tsha::WideToUtf8(wide), utf8) << utf8;
    EXPECT_TRUE(tsha::Utf8ToWide(utf8) == wide) << utf8;
  }
  // Other invalid UTF-8 is still replaced, as the system replaces it.
  EXPECT_TRUE(tsha::Utf8ToWide("a\xFF\xED\xA0") == L"a\xFFFD\xFFFD\xFFFD" ||
              tsha::Utf8ToWide("a\xFF\xED\xA0") == L"a\xFFFD\xFFFD");
}

// Where the file system keeps such a name, -r, operands and -c reach the
// file; where it does not (Wine), the operand is not taken for the file with
// U+FFFD in its place.
TEST(WindowsCommand, NamesWithAnUnpairedSurrogateNameTheirOwnFile) {
  TempDir dir;
  ASSERT_TRUE(::CreateDirectoryW(Wide(dir.Path("t")).c_str(), nullptr));
  const std::wstring lone = L"lone\xD800", replaced = L"lone\xFFFD";
  bool kept = true;
  for (const auto& [name, bytes] : {std::pair{replaced, "replaced"}, std::pair{lone, "unpaired"}}) {
    const HANDLE h = ::CreateFileW((Wide(dir.Path("t")) + L"\\" + name).c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      ASSERT_EQ(name, lone) << ::GetLastError();
      kept = false;
      continue;
    }
    DWORD written = 0;
    ::WriteFile(h, bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr);
    ::CloseHandle(h);
  }
  const std::string loneName = "t/lone\xED\xA0\x80", replacedName = "t/lone\xEF\xBF\xBD";
  const Result named = tsha_test::RunChild(
      TSHA_BINARY, dir.Path(), std::vector<std::wstring>{L"t/" + lone, L"t/" + replaced});
  if (!kept) {
    EXPECT_EQ(named.status, 1u);
    EXPECT_EQ(named.out, Digest("replaced") + "  " + replacedName + "\n");
    // Quoted as a name that is no UTF-8; not the other file's name.
    EXPECT_NE(named.err.find("lone\xED\xA0"), std::string::npos) << named.err;
    EXPECT_NE(named.err.find(": No such file or directory\n"), std::string::npos) << named.err;
    EXPECT_EQ(named.err.find("\xEF\xBF\xBD"), std::string::npos) << named.err;
    return;
  }
  const std::string expected =
      Digest("unpaired") + "  " + loneName + "\n" + Digest("replaced") + "  " + replacedName + "\n";
  EXPECT_EQ(named.status, 0u) << named.err;
  EXPECT_EQ(named.out, expected);
  const Result walked = RunTsha(dir.Path(), {"-r", "t"});
  EXPECT_EQ(walked.status, 0u) << walked.err;
  EXPECT_EQ(walked.out, expected);
  WriteFile(dir.Path(), "list", expected);
  const Result checked = RunTsha(dir.Path(), {"-c", "list"});
  EXPECT_EQ(checked.status, 0u) << checked.err;
  EXPECT_EQ(checked.out, loneName + ": OK\n" + replacedName + ": OK\n");
}

// Takes every free range of the address space, so that no allocation of
// more than what the heap holds already can succeed; gives them back after.
class AddressSpaceTaken {
 public:
  AddressSpaceTaken() {
    held_.reserve(1 << 16);
    for (SIZE_T size = SIZE_T{1} << 30; size >= (64 << 10);) {
      void* p = held_.size() < held_.capacity()
                    ? ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)
                    : nullptr;
      if (p != nullptr)
        held_.push_back(p);
      else
        size /= 2;
    }
  }
  ~AddressSpaceTaken() {
    for (void* p : held_) ::VirtualFree(p, 0, MEM_RELEASE);
  }
  AddressSpaceTaken(const AddressSpaceTaken&) = delete;
  AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

 private:
  std::vector<void*> held_;
};

// A list line too long for memory stops the check with a read error: the
// lines after it are never checked, so the list may not pass.
TEST(WindowsCheckList, ALineTooLongForMemoryIsAReadError) {
  if (sizeof(void*) == 8)
    GTEST_SKIP() << "a 64-bit address space is too large to take whole; the x86 suite runs this";
  TempDir dir;
  WriteFile(dir.Path(), "list", "first\n" + std::string(16 << 20, 'x') + "\nlast\n");
  std::FILE* in = ::_wfopen(Wide(dir.Path("list")).c_str(), L"rb");
  ASSERT_NE(in, nullptr);
  // The whole list in the stream's buffer from the first read, so that only
  // the line's own buffer needs memory while the address space is taken.
  std::vector<char> buffer(32 << 20);
  ASSERT_EQ(std::setvbuf(in, buffer.data(), _IOFBF, buffer.size()), 0);
  bool more = false;
  bool failed = false;
  {
    tsha::cmd::LineReader reader(in);
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    ASSERT_EQ(line, "first");
    {
      const AddressSpaceTaken taken;
      more = reader.Next(line);
    }
    failed = reader.Failed();
  }
  std::fclose(in);
  EXPECT_FALSE(more);
  EXPECT_TRUE(failed) << "the long line was taken for the end of the list";
}

// Diagnostics go by the name the program was run by, without its folder
// and ".exe": a copy named sha1sum.exe says "sha1sum:".
TEST(WindowsCommand, DiagnosticsNameTheProgramAsInvoked) {
  TempDir dir;
  const std::string copy = dir.Path() + "\\sha1sum.exe";
  std::filesystem::copy_file(std::filesystem::path(Wide(TSHA_BINARY)),
                             std::filesystem::path(Wide(copy)));
  auto run = [&](const std::vector<std::string>& args) {
    return tsha_test::RunChild(copy, dir.Path(), args);
  };
  const Result missing = run({"missing"});
  EXPECT_EQ(missing.status, 1u);
  EXPECT_EQ(missing.err, "sha1sum: missing: No such file or directory\n");
  const Result usage = run({"-j", "0"});
  EXPECT_EQ(usage.status, 1u);
  EXPECT_EQ(usage.err,
            "sha1sum: invalid number of jobs: '0' (expected 1 to 4096)\n"
            "Try 'sha1sum --help' for more information.\n");
}

}  // namespace
