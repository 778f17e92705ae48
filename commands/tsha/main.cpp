// tsha: print or check SHA-1 (or FIPS 180 SHA) checksums, as sha1sum does.
#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

#include "check_mode.h"
#include "console.h"
#include "hash_mode.h"
#include "main.h"
#include "options.h"
#include "program_name.h"
#include "progress_bar.h"
#include "run_context.h"
#include "standard_streams.h"
#include "storage.h"
#include "terminal.h"
#include "tsha/hash_many.h"
#include "tsha/sha.h"

namespace {

using namespace tsha::cmd;

int Run(const Options& options) {
  // An unknown TSHA_BACKEND or TSHA_LANES fails here, on this thread, before
  // any work.
  (void)tsha::ActiveBackend();
  // Lanes are timed only when a run has many files.
  tsha::ValidateLaneSetting();

  const unsigned jobs = options.jobs != 0
                            ? options.jobs
                            : DefaultJobs(options.files, !options.check && !options.recursive);
  const bool showProgress = StderrIsTerminal() && !options.quiet && !options.status;
  ProgressBar bar(showProgress, [&options](const std::atomic<bool>& cancel) {
    return options.check ? SumCheckInputs(options, cancel) : SumHashInputs(options, cancel);
  });
  Console console(bar);
  const bool filesNamedLater = options.check || options.recursive;
  const RunContext run{options, console, bar, jobs,
                       options.jobs == 0 && filesNamedLater && jobs == 1 && Cores() > 1};
  int status = options.check ? CheckFiles(run) : HashFiles(run);
  bar.Finish();
  console.Flush();
  for (const std::string& message : CloseStandardStreams(console.OutFailed(), console.WroteAny())) {
    console.Error(message);
    status = 1;
  }
  return status;
}

// Straight to stderr: the console may be what failed. No allocation either.
void ReportFailure(const char* message) {
  const std::string_view name = ProgramName();
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), message);
}

int PrintAndExit(const std::string& text) {
  ProgressBar none(false, {});
  Console console(none);
  console.Out(text);
  console.Flush();
  int status = 0;
  for (const std::string& message : CloseStandardStreams(console.OutFailed(), console.WroteAny())) {
    console.Error(message);
    status = 1;
  }
  return status;
}

}  // namespace

int tsha::cmd::Main(int argc, char** argv) {
  // Names in diagnostics are quoted by the rules of the user's locale.
  HoldStandardStreams();
  std::setlocale(LC_ALL, "");
  try {
    SetProgramName(argc > 0 ? argv[0] : nullptr);
    const ParsedOptions parsed = ParseOptions(argc, argv);
    switch (parsed.action) {
      case ParsedOptions::Action::kHelp:
        return PrintAndExit(HelpText());
      case ParsedOptions::Action::kVersion: {
        // The lane choice is made first: an unknown TSHA_LANES stops here too.
        const std::string lanes = tsha::LaneChoiceText();
        const std::string text = std::string("tsha ") + TSHA_VERSION_TEXT + "\nlanes: " + lanes +
                                 "\ncompression path: " + tsha::ActiveBackend() + "\n";
        return PrintAndExit(text);
      }
      case ParsedOptions::Action::kUsageError: {
        const std::string_view name = ProgramName();
        const int size = static_cast<int>(name.size());
        std::fprintf(stderr, "%.*s: %s\nTry '%.*s --help' for more information.\n", size,
                     name.data(), parsed.error.c_str(), size, name.data());
        return 1;
      }
      case ParsedOptions::Action::kRun:
        break;
    }
    return Run(parsed.options);
  } catch (const std::bad_alloc&) {
    ReportFailure("memory exhausted");
  } catch (const std::exception& e) {
    ReportFailure(e.what());
  }
  return 1;
}
