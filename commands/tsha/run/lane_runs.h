// Runs of files that one job hashes together in its lane hashers, shared by
// the default mode and check mode.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "file_hasher.h"
#include "lane_file_hasher.h"
#include "progress_bar.h"

namespace tsha::cmd {

// The items one job takes at once: a run of files that share a lane hasher,
// or a single item (an input read alone).
template <class Item>
struct Run {
  std::vector<Item> items;
};

// Gathers the items of source into runs of up to size; an item for which
// isAlone holds goes alone.
template <class Item, class Source, class IsAlone>
auto Runs(Source& source, std::size_t size, IsAlone isAlone) {
  return [&source, size, isAlone, held = Item{}, holding = false](Run<Item>& run) mutable {
    run.items.clear();
    while (run.items.size() < size) {
      Item item;
      if (holding) {
        item = std::move(held);
        holding = false;
      } else if (!source(item)) {
        break;
      }
      if (isAlone(item)) {
        if (run.items.empty()) {
          run.items.push_back(std::move(item));
        } else {
          held = std::move(item);
          holding = true;
        }
        break;
      }
      run.items.push_back(std::move(item));
    }
    return !run.items.empty();
  };
}

// One job's hashers: the single-stream one and a lane hasher per hash type,
// made when first needed.
class JobHashers {
 public:
  explicit JobHashers(bool alone) : single(alone) {}

  FileHasher single;
  // The run's files of one type, gathered by the caller.
  std::vector<LaneFile> files;

  // Hashes files together in the lane hasher for kind; false, doing nothing,
  // for fewer than two (a file alone keeps the single-stream path and its
  // read-ahead) and where the lanes cannot hash that kind.
  bool HashTogether(HashKind kind, ProgressBar& bar) {
    if (files.size() < 2 || !LaneFileHasher::Hashes(kind)) return false;
    std::unique_ptr<LaneFileHasher>& lanes = lanes_[kind.type == htSHA1 ? 0 : 1];
    if (!lanes) lanes = std::make_unique<LaneFileHasher>(kind.type);
    lanes->Hash(files, &bar);
    return true;
  }

 private:
  std::unique_ptr<LaneFileHasher> lanes_[2];
};

}  // namespace tsha::cmd
