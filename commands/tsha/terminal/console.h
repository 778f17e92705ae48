// stdout and stderr of the command: buffered checksum and status lines,
// diagnostics prefixed with the program name, both kept clear of the bar.
#pragma once

#include <string>
#include <string_view>

#include "program_name.h"
#include "progress_bar.h"

namespace tsha::cmd {

class Console {
 public:
  explicit Console(ProgressBar& bar);

  // Buffered; sent at once when stdout is a terminal.
  void Out(std::string_view text);
  // "NAME: TEXT\n" on stderr (NAME as invoked), after whatever stdout holds.
  void Error(std::string_view text);
  // Sends what stdout holds; false (errno set, 0 for a write that took
  // nothing and gave no reason) when stdout fails, then and on every later call.
  bool Flush();
  // Whether a write to stdout failed.
  bool OutFailed() const { return outFailed_; }
  // Whether any bytes reached stdout.
  bool WroteAny() const { return wroteAny_; }

 private:
  static constexpr std::size_t kFlushAt = 64 * 1024;

  ProgressBar& bar_;
  std::string out_;
  bool outIsTerminal_;
  bool outFailed_ = false;
  int outError_ = 0;
  bool wroteAny_ = false;
};

}  // namespace tsha::cmd
