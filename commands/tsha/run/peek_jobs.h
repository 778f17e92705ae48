// The number of jobs, decided from the first items once they are known.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "run_context.h"
#include "storage.h"

namespace tsha::cmd {

// Reads up to 16 items ahead into `ahead` when run.mayWiden, and returns the
// jobs to run with: every core when each file among them (fileOf gives it,
// or null) is in the page cache, else run.jobs.
template <class Item, class Source, class FileOf>
unsigned PeekJobs(const RunContext& run, Source& source, std::deque<Item>& ahead, FileOf fileOf) {
  if (!run.mayWiden) return run.jobs;
  std::vector<std::string> files;
  while (ahead.size() < 16) {
    Item item;
    if (!source(item)) break;
    if (const std::string* file = fileOf(item); file != nullptr && *file != "-")
      files.push_back(*file);
    ahead.push_back(std::move(item));
  }
  return AllCached(files) ? Cores() : run.jobs;
}

// Serves the items read ahead first, then the rest from source.
template <class Item, class Source>
auto AfterPeek(std::deque<Item>& ahead, Source& source) {
  return [&ahead, &source](Item& item) {
    if (ahead.empty()) return source(item);
    item = std::move(ahead.front());
    ahead.pop_front();
    return true;
  };
}

}  // namespace tsha::cmd
