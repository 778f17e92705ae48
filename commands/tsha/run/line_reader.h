// Lines of a checksum list, of any length, read through one growing buffer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "os_files.h"

namespace tsha::cmd {

class LineReader {
 public:
  explicit LineReader(std::FILE* in) : in_(in) {}
  ~LineReader() { std::free(buffer_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False at the end of the list, or when it could not be read on (see
  // Failed).
  bool Next(std::string_view& line) {
    const std::ptrdiff_t n = ReadLine(buffer_, capacity_, in_);
    if (n < 0) {
      // Short of its end with no error on the stream, the line did not fit
      // in memory: the rest of the list is unread all the same.
      failed_ = std::ferror(in_) != 0 || std::feof(in_) == 0;
      return false;
    }
    line = std::string_view(buffer_, static_cast<std::size_t>(n));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return true;
  }
  bool Failed() const { return failed_; }

 private:
  std::FILE* in_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  bool failed_ = false;
};

}  // namespace tsha::cmd
