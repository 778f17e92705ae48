/*
 * Gathers standard output text in a buffer and sends it, like the diagnostics, through the bar's
 * Write, which erases the bar first. A failed write to standard output is remembered, and later
 * output is dropped.
 */
#include "console.h"

#include <unistd.h>

#include <cerrno>

namespace tsha::cmd {

Console::Console(ProgressBar& bar) : bar_(bar), outIsTerminal_(::isatty(STDOUT_FILENO) == 1) {}

void Console::Out(std::string_view text) {
  out_ += text;
  if (outIsTerminal_ || out_.size() >= kFlushAt) Flush();
}

void Console::Error(std::string_view text) {
  Flush();
  std::string line;
  const std::string_view name = ProgramName();
  line.reserve(name.size() + text.size() + 3);
  line += name;
  line += ": ";
  line += text;
  line += '\n';
  bar_.Write(STDERR_FILENO, line);
}

bool Console::Flush() {
  if (!outFailed_ && !out_.empty()) {
    if (bar_.Write(STDOUT_FILENO, out_)) {
      wroteAny_ = true;
    } else {
      outFailed_ = true;
      outError_ = errno;
    }
  }
  out_.clear();
  // Set again on each failed call, since calls in between may have changed errno.
  if (outFailed_) errno = outError_;
  return !outFailed_;
}

}  // namespace tsha::cmd
