// Default mode: one checksum line per file.
#include "hash_mode.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "file_hasher.h"
#include "file_walker.h"
#include "hash_in_turn.h"
#include "lane_file_hasher.h"
#include "lane_runs.h"
#include "ordered_pool.h"
#include "output_format.h"
#include "peek_jobs.h"
#include "stdin_turns.h"
#include "storage.h"

namespace tsha::cmd {
namespace {

// Walks the operands, hashes each file found and prints its checksum line, or an error in its
// place. In HashFiles, next draws entries from a FileWalker, RunOrdered has them hashed in
// batches, and emit prints the results and sets the exit status. Entries that are not files travel
// the same path unhashed, so their messages keep their place among the lines. SumHashInputs walks
// the operands with a walker of its own, only to add up sizes.
struct Item {
  WalkEntry entry;
  bool alone = false;  // read alone, in its turn
  std::size_t turn = 0;
  HashOutcome outcome;
};

}  // namespace

int HashFiles(const RunContext& run) {
  const Options& o = run.options;
  std::vector<std::string> operands = o.files;
  // Without operands standard input is hashed, except in a recursive run, where the walker is
  // given the empty list as it is.
  if (operands.empty() && !o.recursive) operands.emplace_back("-");
  FileWalker walker(operands, o.recursive, o.follow);
  StdinTurns stdinTurns;
  const LineStyle style{o.tag, o.binary, o.zero, o.type};
  int status = 0;
  std::size_t produced = 0;
  std::string line;

  const HashKind kind(o.type, o.detectCollisions);
  // One operand is one file: no run of files, so the lanes need not be timed.
  const std::size_t perRun =
      operands.size() > 1 || o.recursive ? LaneFileHasher::FilesPerRun(kind) : std::size_t{1};
  // One job without lanes reads every input alone already.
  const bool sideBySide = run.jobs > 1 || run.mayWiden || perRun > 1;
  // Turns are numbered here, as the walk yields entries, so inputs read alone follow the order of
  // the walk. Calls must not overlap, as they share the walker and the counters.
  auto next = [&](Item& item) {
    if (!walker.Next(item.entry)) return false;
    const WalkEntry& entry = item.entry;
    // A listed entry is opened as a regular file or not at all.
    item.alone = entry.kind == WalkEntry::Kind::kFile &&
                 (entry.path == "-" || (sideBySide && !entry.listed && ReadsAlone(entry.path)));
    if (item.alone) item.turn = stdinTurns.Take();
    if (++produced == 2) run.bar.Wake();
    return true;
  };
  std::deque<Item> ahead;
  const unsigned jobs = PeekJobs(run, next, ahead, [](const Item& item) {
    return item.entry.kind == WalkEntry::Kind::kFile ? &item.entry.path : nullptr;
  });

  // Entries from a directory listing keep their own modes, with or without following links. An
  // operand counts as regular only if ReadsAlone has looked at it and found it so.
  auto openAs = [&](const Item& item) {
    if (!item.entry.listed)
      return sideBySide && !item.alone ? OpenAs::kRegularOperand : OpenAs::kOperand;
    return o.follow ? OpenAs::kListedFollow : OpenAs::kListed;
  };
  auto hashOne = [&](Item& item, FileHasher& hasher) {
    if (item.entry.kind != WalkEntry::Kind::kFile) return;
    item.outcome = HashInTurn(stdinTurns, item.alone, item.turn, hasher, item.entry.path, kind,
                              run.bar, openAs(item));
  };
  // Only some reports make the run fail: an entry of kind kError, or an outcome without noteOnly.
  // A link left alone is reported, yet the status stays 0.
  auto emit = [&](Item& item) {
    const WalkEntry& entry = item.entry;
    if (entry.kind != WalkEntry::Kind::kFile) {
      run.console.Error(QuoteName(entry.path) + ": " + entry.reason);
      if (entry.kind == WalkEntry::Kind::kError) status = 1;
    } else if (!item.outcome.ok) {
      run.console.Error(QuoteName(entry.path) + ": " + item.outcome.reason);
      if (!item.outcome.noteOnly) status = 1;
    } else {
      line.clear();
      AppendChecksumLine(line, item.outcome.digest, entry.path, style);
      run.console.Out(line);
      // The checksum line has been printed by now, with the file's true digest; the attack adds a
      // message and turns the status to 1.
      if (item.outcome.attackBlock != TCollisionDetector::kNoBlock) {
        run.console.Error(QuoteName(entry.path) + ": " + AttackReport(item.outcome.attackBlock));
        status = 1;
      }
    }
  };

  auto items = AfterPeek(ahead, next);
  auto isAlone = [](const Item& item) { return item.alone; };
  // emit shares line and status without a lock, so the second callback must not run for two
  // batches at once.
  RunOrdered<Run<Item>, JobHashers>(
      jobs, Runs<Item>(items, perRun, isAlone),
      [&](Run<Item>& batch, JobHashers& hashers) {
        hashers.files.clear();
        // Entries that are not files are left out here and passed over by hashOne; emit takes
        // their text from the entry and never looks at the outcome.
        for (Item& item : batch.items)
          if (item.entry.kind == WalkEntry::Kind::kFile)
            hashers.files.push_back({&item.entry.path, openAs(item), &item.outcome});
        if (hashers.HashTogether(kind, run.bar)) return;
        for (Item& item : batch.items) hashOne(item, hashers.single);
      },
      [&](Run<Item>& batch) {
        for (Item& item : batch.items) emit(item);
      });
  return status;
}

// No value means the total cannot be known, and a single input of unknown size is enough for that.
// A cancelled walk returns the sum so far.
std::optional<std::uint64_t> SumHashInputs(const Options& options,
                                           const std::atomic<bool>& cancel) {
  if (options.files.empty() && !options.recursive) return std::nullopt;  // standard input
  FileWalker walker(options.files, options.recursive, options.follow);
  std::uint64_t total = 0;
  WalkEntry entry;
  while (!cancel && walker.Next(entry)) {
    if (entry.kind != WalkEntry::Kind::kFile) continue;
    // Standard input, a pipe or a device: how much is to come is not known.
    if (!AddInputSize(entry.path, total)) return std::nullopt;
  }
  return total;
}

}  // namespace tsha::cmd
