// tsha-design: a design host from the shell. Loads a component package, shows
// its palette, writes its palette bitmaps, and creates, converts and shows
// stored forms. This file finds the verb and reports what it raises.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "arguments.h"
#include "main.h"
#include "tsha/platform/sysutils.h"
#include "verbs.h"

namespace tsha::design {

namespace {

void Usage() {
  std::fputs(
      "Usage: tsha-design COMMAND ...\n"
      "  package [PATH] [--json]           load a package; print its description, version,\n"
      "                                    required packages and palette pages\n"
      "  bitmap [PATH] CLASS OUT.bmp       write a class's palette bitmap\n"
      "  new CLASS NAME [PROP=VALUE]...    write the stored form of a new component\n"
      "      [--binary OUT]                (text on standard output, or binary to OUT)\n"
      "  convert IN OUT --to text|binary   convert a stored form (OUT - for standard output)\n"
      "  show FORM [--json]                load a stored form of either format and print\n"
      "                                    its components with their stored properties\n"
      "Options: --package PATH   the package for new and show (default: the installed\n"
      "                          tsha_package)\n",
      stdout);
}

struct TVerb {
  const char* Name;
  int (*Run)(const TArgs&);
  // The options it takes, beyond --package.
  bool Json = false;
  bool Binary = false;
  bool To = false;
};

constexpr TVerb kVerbs[] = {
    {"package", PackageCommand, true}, {"bitmap", BitmapCommand},
    {"new", NewCommand, false, true},  {"convert", ConvertCommand, false, false, true},
    {"show", ShowCommand, true},
};

// An option given to a verb that does not take it (or to no verb):
// "--json applies to package and show only".
void CheckOption(bool Given, const char* Option, bool TVerb::*Takes, const TVerb* Verb) {
  if (!Given || (Verb != nullptr && Verb->*Takes)) return;
  std::string verbs;
  for (const TVerb& v : kVerbs)
    if (v.*Takes) verbs += (verbs.empty() ? "" : " and ") + std::string(v.Name);
  throw TUsageError(std::string(Option) + " applies to " + verbs + " only");
}

// What a verb printed must have reached standard output: a full disk or a
// failed write is an error, not a success with the output lost.
int Flushed(int status) {
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    throw Exception("error writing standard output");
  return status;
}

int Run(const TArgs& a) {
  if (a.Positional.empty()) throw TUsageError("no command given (try --help)");
  const std::string& command = a.Positional[0];
  const TVerb* verb = nullptr;
  for (const TVerb& v : kVerbs)
    if (command == v.Name) verb = &v;
  CheckOption(a.JsonOutput, "--json", &TVerb::Json, verb);
  CheckOption(a.BinaryOut.has_value(), "--binary", &TVerb::Binary, verb);
  CheckOption(a.To.has_value(), "--to", &TVerb::To, verb);
  if (verb == nullptr) throw TUsageError("unknown command '" + command + "' (try --help)");
  return Flushed(verb->Run(a));
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

int Main(int argc, char** argv) {
  try {
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
        Usage();
        return Flushed(0);
      }
    return Run(ParseArguments(argc, argv));
  } catch (const TUsageError& e) {
    std::cerr << "tsha-design: " << OneLine(e.what()) << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tsha-design: " << OneLine(e.what()) << "\n";
    return 1;
  }
}

}  // namespace tsha::design
