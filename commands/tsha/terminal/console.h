// stdout and stderr of the command: buffered checksum and status lines,
// diagnostics prefixed with the program name, both kept clear of the bar.
#pragma once

#include <string>
#include <string_view>

#include "progress_bar.h"

namespace tsha::cmd {

inline constexpr std::string_view kProgramName = "tsha";

class Console {
 public:
  explicit Console(ProgressBar& bar);

  // Buffered; sent at once when stdout is a terminal.
  void Out(std::string_view text);
  // "tsha: TEXT\n" on stderr, after whatever stdout holds.
  void Error(std::string_view text);
  // Sends what stdout holds; false (errno set) when stdout fails, then and
  // on every later call.
  bool Flush();
  // The errno of the write to stdout that failed, or 0.
  int OutError() const { return outError_; }
  // Whether any bytes reached stdout.
  bool WroteAny() const { return wroteAny_; }

 private:
  static constexpr std::size_t kFlushAt = 64 * 1024;

  ProgressBar& bar_;
  std::string out_;
  bool outIsTerminal_;
  int outError_ = 0;
  bool wroteAny_ = false;
};

}  // namespace tsha::cmd
