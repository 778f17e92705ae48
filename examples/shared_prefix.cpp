// A prefix hashed once and shared through Assign: each message goes on from
// a copy of the state after the prefix.
//
//   shared_prefix PREFIX MESSAGE...   prints SHA-1(PREFIX + MESSAGE) for each
#include <tsha/sha.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shared_prefix PREFIX MESSAGE...\n");
    return 2;
  }
  try {
    tsha::TSHA prefix(nullptr);
    prefix.Init();
    prefix.HashString(argv[1]);

    tsha::TSHA message(nullptr);
    for (int i = 2; i < argc; ++i) {
      message.Assign(prefix);  // the prefix's state, not hashed again
      message.HashString(argv[i]);
      const tsha::TSHADigest digest = message.Finish();
      // The same digest as hashing the whole text at once.
      if (digest != tsha::SHA1(std::string(argv[1]) + argv[i])) {
        std::fprintf(stderr, "shared_prefix: the copy went astray for \"%s\"\n", argv[i]);
        return 1;
      }
      std::printf("%s  %s%s\n", tsha::ToHex(digest).c_str(), argv[1], argv[i]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shared_prefix: %s\n", e.what());
    return 1;
  }
}
