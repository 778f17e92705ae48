// A string and a file, each hashed on its own, printed as sha1sum prints:
//
//   hash_string_and_file TEXT FILE
#include <tsha/sha.h>

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hash_string_and_file TEXT FILE\n");
    return 2;
  }
  try {
    // One call for bytes already in memory.
    const std::string_view text = argv[1];
    std::printf("%s  -\n", tsha::ToHex(tsha::SHA1(text)).c_str());

    // A message from several sources: Init, the inputs in order, Finish.
    tsha::TSHA sha(nullptr);
    sha.Init();
    sha.HashFile(argv[2]);
    std::printf("%s  %s\n", tsha::ToHex(sha.Finish()).c_str(), argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hash_string_and_file: %s\n", e.what());
    return 1;
  }
}
