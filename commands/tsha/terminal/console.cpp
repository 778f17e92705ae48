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
  line.reserve(kProgramName.size() + text.size() + 3);
  line += kProgramName;
  line += ": ";
  line += text;
  line += '\n';
  bar_.Write(STDERR_FILENO, line);
}

bool Console::Flush() {
  if (outError_ == 0 && !out_.empty()) {
    if (bar_.Write(STDOUT_FILENO, out_))
      wroteAny_ = true;
    else
      outError_ = errno;
  }
  out_.clear();
  if (outError_ != 0) errno = outError_;
  return outError_ == 0;
}

}  // namespace tsha::cmd
