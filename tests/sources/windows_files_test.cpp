// TFileStream and THandleStream on Windows: the system's share modes, against
// a second open in this process and in another, also while HashFile reads;
// bytes as they are; positions past 4 GiB; names outside the ANSI code page;
// the system's reasons in the messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tsha/platform/file_stream.h"
#include "tsha/sha.h"
#include "tsha_test/child_process_win32.h"
#include "tsha_test/support.h"
#include "tsha_test/temp_dir.h"

namespace {

using tsha::TFileStream;
using tsha_test::TempDir;
using tsha_test::Wide;

// Runs share_probe.exe, built beside this test, on Path: 0 when it opened the
// file for writing, else the system's error code.
DWORD ProbeFromAnotherProcess(const std::string& Path) {
  wchar_t self[MAX_PATH];
  std::wstring probe(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
  probe = probe.substr(0, probe.find_last_of(L"\\/") + 1) + L"share_probe.exe";
  std::wstring command = L"\"" + probe + L"\" \"" + Wide(Path) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Wine under load can fail a start now and then; a few tries tell that from
  // a probe that cannot start at all.
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                         &pi))
      break;
    if (attempt == 5)
      throw std::runtime_error("cannot start the share probe: error " +
                               std::to_string(::GetLastError()));
    ::Sleep(100);
  }
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return code;
}

bool OpensInThisProcess(const std::string& Path, std::uint16_t Mode) {
  try {
    TFileStream second(Path, Mode);
    return true;
  } catch (const tsha::EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(Path), std::string::npos) << e.what();
    return false;
  }
}

TEST(WindowsSharing, SecondOpensAreAdmittedAsTheSystemMapsTheModes) {
  using namespace tsha;
  struct Case {
    std::uint16_t First, Second;
    bool Admitted;
  };
  const Case cases[] = {
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareExclusive, false},
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyNone, fmOpenWrite | fmShareDenyNone, true},
      {fmCreate, fmOpenRead | fmShareDenyNone, false},
  };
  const TempDir dir;
  const std::string path = dir.Write("shared.bin", std::string(100, 'x'));
  for (const Case& c : cases) {
    SCOPED_TRACE("first " + IntToHex(c.First, 4) + ", second " + IntToHex(c.Second, 4));
    {
      TFileStream first(path, c.First);
      EXPECT_EQ(OpensInThisProcess(path, c.Second), c.Admitted);
    }
    EXPECT_TRUE(OpensInThisProcess(path, c.Second)) << "refused once the first is closed";
  }
}

TEST(WindowsSharing, AnotherProcessCannotWriteWhileTheFileIsReadForHashing) {
  const TempDir dir;
  const std::string path = dir.Write("held.bin", std::string(100, 'x'));
  {
    TFileStream reading(path, tsha::fmOpenRead | tsha::fmShareDenyWrite);  // HashFile's mode
    EXPECT_EQ(ProbeFromAnotherProcess(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ProbeFromAnotherProcess(path), 0u) << "still refused after the stream closed";
}

// A sparse file of Size bytes, holding Mark at each offset of Marks.
std::string SparseFile(const TempDir& Dir, const std::string& Name, std::int64_t Size,
                       std::initializer_list<std::int64_t> Marks, const std::string& Mark) {
  const std::string path = Dir.Path(Name);
  const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
  DWORD ignored = 0;
  ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER at;
  for (const std::int64_t offset : Marks) {
    at.QuadPart = offset;
    DWORD written = 0;
    ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    ::WriteFile(h, Mark.data(), static_cast<DWORD>(Mark.size()), &written, nullptr);
  }
  at.QuadPart = Size;
  ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  const bool sized = ::SetEndOfFile(h) != 0;
  ::CloseHandle(h);
  if (!sized) throw std::runtime_error("cannot size " + path);
  return path;
}

TEST(WindowsSharing, WritersAreRefusedWhileHashFileReads) {
  const TempDir dir;
  const std::string path = SparseFile(dir, "big.bin", std::int64_t{1} << 30, {0}, "start");
  std::atomic<bool> done{false};
  // Joined however the probing below ends, so that a failure is reported
  // rather than ending the process.
  std::jthread hashing([&] {
    tsha::TSHA sha(nullptr);
    // A probe that holds the file for writing refuses HashFile in turn, as it should.
    for (bool hashed = false; !hashed;) try {
        sha.Init();
        sha.HashFile(path);
        hashed = true;
      } catch (const tsha::EFOpenError&) {
      }
    sha.Finish();
    done = true;
  });
  // Counted from the first refusal, when HashFile has surely opened the file;
  // probes that ended before HashFile did were made while it held the file.
  bool opened = false;
  int probes = 0, whileReading = 0, admitted = 0;
  while (!done) {
    const bool inProcess = OpensInThisProcess(path, tsha::fmOpenWrite | tsha::fmShareDenyNone);
    const DWORD child = ProbeFromAnotherProcess(path);
    if (done) break;
    ++probes;
    opened = opened || !inProcess;
    if (!opened) continue;
    ++whileReading;
    if (inProcess || child != ERROR_SHARING_VIOLATION) ++admitted;
  }
  hashing.join();
  // A gigabyte takes far longer to read than a few probes.
  if (probes < 3 && whileReading == 0) GTEST_SKIP() << "HashFile ended before the probes could run";
  EXPECT_GT(whileReading, 0) << "no writer was refused in " << probes << " probes";
  EXPECT_EQ(admitted, 0) << "of " << whileReading << " probes while HashFile read";
  EXPECT_TRUE(OpensInThisProcess(path, tsha::fmOpenWrite | tsha::fmShareDenyNone));
  EXPECT_EQ(ProbeFromAnotherProcess(path), 0u);
}

TEST(WindowsFiles, BytesComeBackAsTheyAreWrittenNoTextMode) {
  const TempDir dir;
  const std::string bytes(
      "a\r\nb\x1a"
      "cd\n\r\x1a\x1a",
      11);
  const std::string path = dir.Write("text.bin", bytes);
  tsha::TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(path);
  EXPECT_EQ(tsha_test::Hex(sha.Finish()),
            tsha_test::Hex(tsha_test::OracleSha1(bytes.data(), bytes.size())));

  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  std::thread writer([&] {
    for (int i = 0; i < 3; ++i) {
      DWORD n = 0;
      ::WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    }
    ::CloseHandle(writeEnd);
  });
  tsha::THandleStream pipe(reinterpret_cast<tsha::THandle>(readEnd));
  sha.Init();
  sha.HashStream(&pipe);  // to the end: a read that returns 0 once the writer has closed
  writer.join();
  ::CloseHandle(readEnd);
  const std::string thrice = bytes + bytes + bytes;
  EXPECT_EQ(tsha_test::Hex(sha.Finish()),
            tsha_test::Hex(tsha_test::OracleSha1(thrice.data(), thrice.size())));
}

TEST(WindowsFiles, PositionsPastFourGiB) {
  const TempDir dir;
  const std::int64_t four = std::int64_t{1} << 32;
  const std::string path =
      SparseFile(dir, "huge.bin", four + 4096, {four - 3, four + 1000}, "MARK");
  TFileStream f(path, tsha::fmOpenRead | tsha::fmShareDenyWrite);
  EXPECT_EQ(f.Size(), four + 4096);
  char got[8] = {};
  EXPECT_EQ(f.Seek(four - 3, tsha::soBeginning), four - 3);
  ASSERT_EQ(f.Read(got, 4), 4);
  EXPECT_EQ(std::string(got, 4), "MARK");  // across the 4 GiB line
  EXPECT_EQ(f.Seek(four + 1000, tsha::soBeginning), four + 1000);
  ASSERT_EQ(f.Read(got, 4), 4);
  EXPECT_EQ(std::string(got, 4), "MARK");
  EXPECT_EQ(f.Seek(-4, tsha::soEnd), four + 4092);
  EXPECT_EQ(f.Read(got, 8), 4);
}

// HashFile over a file past 4 GiB, against the same bytes given to Update in
// pieces: on x86 every count and position there is wider than size_t.
TEST(WindowsHuge, HashFilePastFourGiBEqualsTheSameBytesInPieces) {
  const TempDir dir;
  const std::int64_t four = std::int64_t{1} << 32;
  const std::int64_t size = four + 5000;
  const std::string mark = "MARK";
  const std::string path = SparseFile(dir, "huge.bin", size, {100, four - 2, four + 4000}, mark);
  tsha::TSHA fromFile(nullptr), inPieces(nullptr);
  fromFile.Init();
  fromFile.HashFile(path);
  inPieces.Init();
  std::vector<std::uint8_t> piece(1 << 20);
  for (std::int64_t at = 0; at < size;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(size - at, piece.size()));
    std::fill(piece.begin(), piece.end(), 0);
    for (const std::int64_t m : {std::int64_t{100}, four - 2, four + 4000})
      for (std::int64_t i = 0; i < 4; ++i)
        if (m + i >= at && m + i < at + n) piece[static_cast<std::size_t>(m + i - at)] = mark[i];
    inPieces.Update(piece.data(), n);
    at += n;
  }
  EXPECT_EQ(tsha_test::Hex(fromFile.Finish()), tsha_test::Hex(inPieces.Finish()));
}

TEST(WindowsFiles, NamesOutsideTheAnsiCodePageOpen) {
  const TempDir dir;
  const std::string name = "\xce\xb1\xce\xb2-\xe2\x82\xac-\xf0\x9f\x94\x92.bin";  // αβ-€-🔒
  const std::string path = dir.Write("plain.bin", "abc");
  ASSERT_TRUE(::MoveFileW(Wide(path).c_str(), Wide(dir.Path(name)).c_str()));
  TFileStream f(dir.Path(name), tsha::fmOpenRead | tsha::fmShareDenyWrite);
  char got[4] = {};
  EXPECT_EQ(f.Read(got, 4), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
}

// The system's own text for Error (Wine's differs from Windows').
std::string SystemText(DWORD Error) {
  char text[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             Error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
  return std::string(text, n);
}

TEST(WindowsFiles, OpenErrorsNameTheFileAndTheSystemsReason) {
  const TempDir dir;
  struct Case {
    std::string Path, Reason;
  };
  const Case cases[] = {
      {dir.Path("missing.bin"), SystemText(ERROR_FILE_NOT_FOUND)},
      {dir.Path("no-dir/missing.bin"), SystemText(ERROR_PATH_NOT_FOUND)},
      {dir.Path(), "Is a directory"},
  };
  for (const Case& c : cases) {
    try {
      TFileStream f(c.Path, tsha::fmOpenRead | tsha::fmShareDenyWrite);
      ADD_FAILURE() << c.Path << " opened";
    } catch (const tsha::EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + c.Path + "\". " + c.Reason);
    }
  }
}

}  // namespace
