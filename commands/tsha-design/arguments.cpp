/*
 * Walks the arguments once from left to right, sorting each into a flag, an option's value or an
 * operand; a repeated option keeps its last value.
 */
#include "arguments.h"

namespace tsha::design {

TArgs ParseArguments(int argc, char** argv) {
  TArgs a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* option) {
      // The next argument is taken whatever it looks like: "--to --json" sets To to "--json" and
      // leaves JsonOutput false.
      if (i + 1 >= argc) throw TUsageError(std::string(option) + " needs a value");
      return std::string(argv[++i]);
    };
    if (arg == "--json")
      a.JsonOutput = true;
    else if (arg == "--binary")
      a.BinaryOut = value("--binary");
    else if (arg == "--to")
      a.To = value("--to");
    else if (arg == "--package")
      a.Package = value("--package");
    else if (arg == "--")
      for (++i; i < argc; ++i) a.Positional.emplace_back(argv[i]);
    else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
      throw TUsageError("unknown option " + arg);
    else
      a.Positional.push_back(arg);
  }
  return a;
}

}  // namespace tsha::design
