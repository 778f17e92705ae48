// A cross build's programs run under the build's emulator: tests that start
// tsha or tsha-design put it in front.
#pragma once

#include <string>
#include <vector>

#include "tsha_test/emulator_words.h"

namespace tsha_test {

inline const std::vector<std::string>& EmulatorWords() {
  static const std::vector<std::string> words = {TSHA_EMULATOR_WORDS};
  return words;
}

inline bool UnderEmulator() {
  return !EmulatorWords().empty();
}

// The shell words, each quoted, that run Program.
inline std::string ShellCommandFor(const std::string& Program) {
  std::string command;
  for (const std::string& w : EmulatorWords()) command += "'" + w + "' ";
  return command + "'" + Program + "'";
}

}  // namespace tsha_test
