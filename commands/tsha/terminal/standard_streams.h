// The three standard descriptors: held from the start, so that no file the
// command opens takes one of their numbers, and closed at the end as sha1sum
// closes them, reporting what fails.
#pragma once

#include <string>
#include <vector>

namespace tsha::cmd {

// First thing in main: a standard descriptor that is closed is replaced by
// one that fails every read and write, and reports EBADF when closed.
void HoldStandardStreams();

// Standard input was read, as a file or as a list: closing it counts.
void NoteStandardInputRead();

// Closes standard input (when read) and standard output; the diagnostics
// for what failed, in sha1sum's order and words. writeFailed: a write to
// standard output failed; wroteAny: anything reached it.
std::vector<std::string> CloseStandardStreams(bool writeFailed, bool wroteAny);

// The system's part of that: close standard input or output, giving the errno
// to report, 0 when there is none.
int CloseStandardInput();
int CloseStandardOutput();

}  // namespace tsha::cmd
