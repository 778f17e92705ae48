// -c: verify the checksum lines of each named file.
#include "check_mode.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "check_line.h"
#include "file_hasher.h"
#include "hash_in_turn.h"
#include "lane_runs.h"
#include "line_reader.h"
#include "ordered_pool.h"
#include "os_files.h"
#include "output_format.h"
#include "peek_jobs.h"
#include "standard_streams.h"
#include "stdin_turns.h"
#include "storage.h"

namespace tsha::cmd {
namespace {

// Reads checksum lists line by line, hashes the files they name and reports for each whether its
// digest matches. In CheckOne, next turns lines into Items, RunOrdered has them hashed in batches,
// and emit prints and counts each result; the counts then settle the warnings and the exit status.
// An input to be read alone takes its turn number in next and waits for that turn in HashInTurn.
// SumCheckInputs opens the lists a second time, apart from the check, only to add up file sizes.
struct Item {
  std::size_t lineNumber = 0;
  CheckLine line;
  bool alone = false;  // read alone, in its turn
  std::size_t turn = 0;
  HashOutcome outcome;
};

// The words bring their own leading space: with " line is" and " lines are", 1 gives "1 line is"
// and 3 gives "3 lines are".
std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

// The type a line names wins over the option: with SHA-0 chosen, a kSha1 line is still hashed as
// htSHA1. Only an untagged line takes the chosen type.
THashType TypeOf(const CheckLine& line, THashType untagged) {
  switch (line.variant) {
    case CheckLine::Variant::kSha1:
      return htSHA1;
    case CheckLine::Variant::kSha0:
      return htSHA;
    case CheckLine::Variant::kUntagged:
      break;
  }
  return untagged;
}

// A list, closed however the run ends; standard input stays open.
struct CloseList {
  void operator()(std::FILE* f) const {
    if (f != stdin) std::fclose(f);
  }
};
using ListFile = std::unique_ptr<std::FILE, CloseList>;

ListFile OpenList(const std::string& name) {
  if (name != "-") return ListFile(OpenListFile(name));
  NoteStandardInputRead();
  return ListFile(stdin);
}

// Returns 1 when the list or anything it must vouch for fails, else 0. format belongs to the
// caller and is passed on from list to list, so what one list leaves in it holds for the next.
int CheckOne(const RunContext& run, const std::string& listName, CheckLine::Format& format) {
  const Options& o = run.options;
  ListFile in = OpenList(listName);
  if (in == nullptr) {
    run.console.Error(QuoteName(listName) + ": " + SysErrorMessage(errno));
    return 1;
  }
  const std::string shown = QuoteName(listName == "-" ? "standard input" : listName);
  const char* variant = o.type == htSHA1 ? "SHA1" : "SHA0";
  LineReader reader(in.get());
  StdinTurns stdinTurns;
  std::size_t lineNumber = 0;
  std::size_t improper = 0;
  std::size_t proper = 0;
  std::size_t verified = 0;  // files that matched
  std::size_t unreadable = 0;
  std::size_t mismatched = 0;
  std::size_t attacked = 0;  // built by a collision attack: never OK
  std::size_t produced = 0;

  // Zeroed, so after a failed fstat the mode does not read as a regular file and the list is
  // handled like a pipe, one line to a run.
  struct stat listStat {};
  if (::fstat(::fileno(in.get()), &listStat) != 0 || !S_ISREG(listStat.st_mode)) run.bar.Wake();
  // Lines from a pipe are hashed as they come, not held back for a run.
  const std::size_t perRun = S_ISREG(listStat.st_mode)
                                 ? LaneFileHasher::FilesPerRun(HashKind(o.type, o.detectCollisions))
                                 : std::size_t{1};
  // One job without lanes reads every input alone already.
  const bool sideBySide = run.jobs > 1 || run.mayWiden || perRun > 1;
  auto nextLine = [&](std::string_view& text) {
    const ProgressBar::Reading reading(&run.bar, listName);
    return reader.Next(text);
  };
  // Fills item with the next line that is not skipped. Badly formed lines are passed on too, so
  // that emit can report them by number; skipped lines still count, so the number is the line's
  // place in the list. False means the end or a read error, which reader.Failed() tells apart
  // later. Calls must not overlap: they change lineNumber, produced and the turns.
  auto next = [&](Item& item) {
    std::string_view text;
    while (nextLine(text)) {
      ++lineNumber;
      item.line = ParseCheckLine(text, format, listName == "-");
      if (item.line.kind == CheckLine::Kind::kSkip) continue;
      item.lineNumber = lineNumber;
      const std::string& name = item.line.name;
      // "-" takes a turn even with one job. Other names are looked at only when inputs may be read
      // side by side, which saves the lookup otherwise.
      item.alone = item.line.kind == CheckLine::Kind::kEntry &&
                   (name == "-" || (sideBySide && ReadsAlone(name)));
      if (item.alone) item.turn = stdinTurns.Take();
      if (++produced == 2) run.bar.Wake();
      return true;
    }
    return false;
  };
  std::deque<Item> ahead;
  // Lines taken from next here cannot be read again, so ahead is handed to AfterPeek together with
  // the same next.
  const unsigned jobs = PeekJobs(run, next, ahead, [](const Item& item) {
    return item.line.kind == CheckLine::Kind::kEntry ? &item.line.name : nullptr;
  });

  auto isEntry = [](const Item& item) { return item.line.kind == CheckLine::Kind::kEntry; };
  auto isAlone = [](const Item& item) { return item.alone; };
  // kRegularOperand is used only for a name that ReadsAlone has found to be a regular file;
  // without side-by-side reading nothing was looked at, and the plain operand open applies.
  auto openAs = [&](const Item& item) {
    return sideBySide && !item.alone ? OpenAs::kRegularOperand : OpenAs::kOperand;
  };
  auto isEntryOf = [&](const Item& item, THashType type) {
    return isEntry(item) && TypeOf(item.line, o.type) == type;
  };
  auto lines = AfterPeek(ahead, next);
  // The order of the tests decides the verdict: format, then read failure, then attack, then
  // digest. An item adds to at most one of the failure counts. The counters are plain variables,
  // so calls must not overlap.
  auto emit = [&](Item& item) {
    if (item.line.kind != CheckLine::Kind::kEntry) {
      ++improper;
      if (o.warn)
        run.console.Error(shown + ": " + std::to_string(item.lineNumber) +
                          ": improperly formatted " + variant + " checksum line");
      return;
    }
    // Counted before a missing file is passed over: a list of two missing files under
    // ignoreMissing ends with proper 2 and verified 0, so it fails as "no file was verified" and
    // not as badly formatted.
    ++proper;
    const std::string& name = item.line.name;
    if (!item.outcome.ok) {
      // A file that shrank while it was read has error 0, so it is never taken for a missing one.
      if (o.ignoreMissing && item.outcome.error == ENOENT) return;
      run.console.Error(QuoteName(name) + ": " + item.outcome.reason);
      ++unreadable;
      if (!o.status) run.console.Out(StatusName(name) + ": FAILED open or read\n");
      return;
    }
    // Tested before the digest, because a file built by an attack may well match its listed
    // checksum and must still fail.
    if (item.outcome.attackBlock != TCollisionDetector::kNoBlock) {
      run.console.Error(QuoteName(name) + ": " + AttackReport(item.outcome.attackBlock));
      ++attacked;
      if (!o.status) run.console.Out(StatusName(name) + ": FAILED\n");
      return;
    }
    if (item.outcome.digest != item.line.digest) {
      ++mismatched;
      if (!o.status) run.console.Out(StatusName(name) + ": FAILED\n");
      return;
    }
    ++verified;
    if (!o.quiet && !o.status) run.console.Out(StatusName(name) + ": OK\n");
  };
  RunOrdered<Run<Item>, JobHashers>(
      jobs, Runs<Item>(lines, perRun, isAlone),
      [&](Run<Item>& batch, JobHashers& hashers) {
        // Tagged lines name their own hash type; each type has its lanes.
        for (const THashType type : {htSHA1, htSHA}) {
          // Each type takes its own pass over the batch. With lines SHA1, SHA0, SHA1 the first
          // pass hashes items 1 and 3 and the second item 2; the items stay in place, so emit
          // still meets them in list order.
          const HashKind kind(type, o.detectCollisions);
          hashers.files.clear();
          // The entries point into batch.items, which must not grow or move until the hashing is
          // done.
          for (Item& item : batch.items)
            if (isEntryOf(item, type))
              hashers.files.push_back({&item.line.name, openAs(item), &item.outcome});
          // When the files were not hashed together, the loop below hashes them one at a time and
          // overwrites each outcome.
          if (hashers.HashTogether(kind, run.bar)) continue;
          for (Item& item : batch.items)
            if (isEntryOf(item, type))
              item.outcome = HashInTurn(stdinTurns, item.alone, item.turn, hashers.single,
                                        item.line.name, kind, run.bar, openAs(item));
        }
      },
      [&](Run<Item>& batch) {
        for (Item& item : batch.items) emit(item);
      });

  const bool readFailed = reader.Failed();
  // Taken out of the pointer because its deleter drops the result of fclose, which matters below.
  // From here on the list must be closed by hand, unless it is stdin.
  std::FILE* const list = in.release();
  if (readFailed) {
    CloseList()(list);
    run.console.Error(shown + ": read error");
    return 1;
  }
  // As sha1sum: a list whose close fails counts as unread.
  if (list != stdin && std::fclose(list) != 0) {
    run.console.Error(shown + ": " + SysErrorMessage(errno));
    return 1;
  }
  // Also reached by an empty list. Returning here leaves out the warning about improper lines,
  // even when there were some.
  if (proper == 0) {
    run.console.Error(shown + ": no properly formatted checksum lines found");
    return 1;
  }
  if (!o.status) {
    if (improper != 0)
      run.console.Error("WARNING: " + Plural(improper, " line is", " lines are") +
                        " improperly formatted");
    if (unreadable != 0)
      run.console.Error("WARNING: " + Plural(unreadable, " listed file", " listed files") +
                        " could not be read");
    if (mismatched != 0)
      run.console.Error(
          "WARNING: " + Plural(mismatched, " computed checksum", " computed checksums") +
          " did NOT match");
    if (attacked != 0)
      run.console.Error("WARNING: " + Plural(attacked, " listed file", " listed files") +
                        " carried a SHA-1 collision attack");
    if (o.ignoreMissing && verified == 0) run.console.Error(shown + ": no file was verified");
  }
  // Worked out even when o.status keeps the warnings quiet. Three matching lines and one improper
  // line give 0, but 1 under strict.
  const bool failed = mismatched != 0 || attacked != 0 || unreadable != 0 ||
                      (o.strict && improper != 0) || (o.ignoreMissing && verified == 0);
  return failed ? 1 : 0;
}

}  // namespace

// A failed list does not stop the others: the status is or-ed together, so a single 1 stays to the
// end.
int CheckFiles(const RunContext& run) {
  std::vector<std::string> lists = run.options.files;
  if (lists.empty()) lists.emplace_back("-");
  int status = 0;
  CheckLine::Format format = CheckLine::Format::kUndecided;
  for (const std::string& list : lists) status |= CheckOne(run, list, format);
  return status;
}

std::optional<std::uint64_t> SumCheckInputs(const Options& options,
                                            const std::atomic<bool>& cancel) {
  if (options.files.empty()) return std::nullopt;  // the list is standard input
  std::uint64_t total = 0;
  for (const std::string& list : options.files) {
    // Only a regular file can be read twice; a pipe's lines are the check's.
    // (One that cannot be reached fails to open next, and is passed over.)
    std::uint64_t listSize = 0;
    // Called only for its verdict on the list itself; listSize is thrown away, as the list's own
    // bytes are not part of the total.
    if (!AddInputSize(list, listSize)) return std::nullopt;
    const ListFile in = OpenList(list);
    if (in == nullptr) continue;
    LineReader reader(in.get());
    std::string_view text;
    CheckLine::Format format = CheckLine::Format::kUndecided;
    // cancel is looked at before each line, so a cancelled sum returns what was added up so far.
    while (!cancel && reader.Next(text)) {
      const CheckLine line = ParseCheckLine(text, format);
      if (line.kind == CheckLine::Kind::kEntry && !AddInputSize(line.name, total))
        return std::nullopt;
    }
  }
  return total;
}

}  // namespace tsha::cmd
