// Every regular file under a folder, hashed several at once in the lanes of
// a TLaneHasher, printed as sha1sum prints, in the order of the walk:
//
//   hash_tree FOLDER
//
// The loop is the one tsha/hash_many.h draws: serve every lane that needs
// the caller (open a file in a free lane, feed a hungry one its next piece
// or finish it, collect a done one), then Run. A lane is served until it no
// longer needs the caller, so Run always finds work and the loop ends.
#include <tsha/hash_many.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using State = tsha::TLaneHasher::TLaneState;

struct Lane {
  std::ifstream File;
  std::size_t Index = 0;  // the file's place in the walk
  std::vector<char> Piece = std::vector<char>(64 * 1024);
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hash_tree FOLDER\n");
    return 2;
  }
  try {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(argv[1]))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    tsha::TLaneHasher hasher;
    std::vector<Lane> lanes(hasher.Lanes());
    std::map<std::size_t, tsha::TSHADigest> digests;
    std::size_t next = 0;  // the next file to open
    while (digests.size() < files.size()) {
      for (std::size_t i = 0; i < lanes.size(); ++i) {
        Lane& lane = lanes[i];
        if (hasher.State(i) == State::Done) digests[lane.Index] = hasher.Collect(i);
        if (hasher.State(i) == State::Free && next < files.size()) {
          lane.File = std::ifstream(files[next], std::ios::binary);
          if (!lane.File) throw std::runtime_error("cannot open " + files[next].string());
          lane.Index = next++;
          hasher.Open(i);
        }
        // Update borrows the piece until the lane is hungry again; a piece
        // shorter than a block leaves it hungry at once.
        while (hasher.State(i) == State::Hungry) {
          lane.File.read(lane.Piece.data(), static_cast<std::streamsize>(lane.Piece.size()));
          if (lane.File.bad())
            throw std::runtime_error("cannot read " + files[lane.Index].string());
          if (const std::streamsize n = lane.File.gcount(); n > 0)
            hasher.Update(i,
                          std::as_bytes(std::span(lane.Piece.data(), static_cast<std::size_t>(n))));
          else
            hasher.Finish(i);
        }
      }
      hasher.Run();
    }
    for (const auto& [index, digest] : digests)
      std::printf("%s  %s\n", tsha::ToHex(digest).c_str(), files[index].string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hash_tree: %s\n", e.what());
    return 1;
  }
}
