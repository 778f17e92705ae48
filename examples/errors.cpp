// What goes wrong, caught as std::exception: every error tsha raises derives
// from it, and says what failed and where.
//
//   errors MISSING_FILE   prints each error's text, one per line
#include <tsha/sha.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <sstream>

namespace {

// Prints the error Call raises, and the cause nested in it, if any. True if
// it raised.
bool Report(const char* What, const std::function<void()>& Call) {
  try {
    Call();
  } catch (const std::exception& e) {
    std::printf("%s: %s\n", What, e.what());
    try {
      std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
      std::printf("  caused by: %s\n", cause.what());
    }
    return true;
  }
  std::printf("%s: nothing raised\n", What);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: errors MISSING_FILE\n");
    return 2;
  }
  tsha::TSHA sha(nullptr);
  sha.Init();
  bool all = true;
  // The file cannot be opened: tsha::EFOpenError names it and the reason.
  all &= Report("HashFile", [&] { sha.HashFile(argv[1]); });
  // A stream that fails: "Invalid Stream Object", with the reason nested.
  all &= Report("HashStream", [&] {
    std::istringstream failed;
    failed.setstate(std::ios::failbit);
    sha.HashStream(failed);
  });
  // A length below zero is refused, not read as a huge one.
  all &= Report("Update", [&] {
    const long length = -1;
    sha.Update("x", length);
  });
  // None of them absorbed anything: the message goes on.
  sha.HashString("abc");
  std::printf("after them: %s\n", tsha::ToHex(sha.Finish()).c_str());
  return all ? 0 : 1;
}
