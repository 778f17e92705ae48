// tsha-design: a design host from the shell. Loads a component package, shows
// its palette, writes its palette bitmaps, and creates, converts and shows
// stored forms.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "main.h"
#include "program_folder.h"
#include "tsha/platform/component.h"
#include "tsha/platform/filer.h"
#include "tsha/platform/package.h"
#include "tsha/platform/version_info.h"

namespace {

// A path from UTF-8 text; std::filesystem::u8path is deprecated since C++20.
std::filesystem::path Utf8Path(const std::string& Text) {
  return std::filesystem::path(std::u8string(Text.begin(), Text.end()));
}

using namespace tsha;

constexpr const char* kPackageFile = TSHA_PACKAGE_FILE;

// A usage mistake: reported like any error, with exit status 2.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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

// ---- Files ----

// Read straight into the stream the form is read from: one copy of the file.
void ReadFile(const std::string& path, TMemoryStream& into) {
  // A directory opens as a stream on some systems, and seeks to a size that
  // no memory holds.
  std::error_code ignored;
  if (std::filesystem::is_directory(Utf8Path(path), ignored))
    throw Exception(path + ": cannot read: " + SysErrorMessage(EISDIR));
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) throw Exception(path + ": cannot open: " + SysErrorMessage(errno));
  // Sized first where the size is known, so that the stream never grows by copying.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) into.SetSize(size);
  in.clear();  // a pipe cannot seek
  into.SetPosition(0);
  std::vector<char> piece(1 << 20);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (in.gcount() > 0) into.WriteBuffer(piece.data(), static_cast<std::int32_t>(in.gcount()));
  }
  if (in.bad()) throw Exception(path + ": read error");
  into.SetSize(into.Position());
  into.SetPosition(0);
}

std::string_view View(TMemoryStream& m) {
  return {reinterpret_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size())};
}

void WriteFile(const std::string& path, std::string_view data) {
  if (path == "-") {
    std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
    std::cout.flush();
    if (!std::cout) throw Exception("error writing standard output");
    return;
  }
  tsha::design::ReplaceFile(path, data);
}

bool IsBinaryForm(std::string_view data) {
  return data.substr(0, 4) == "TPF0";
}

// ---- The package ----

std::string DefaultPackage() {
  if (const std::string dir = tsha::design::ProgramFolder(); !dir.empty()) {
    // Installed: the library directory beside bin (on Windows bin itself);
    // built: next to the command.
    for (const std::string& candidate :
         {dir + TSHA_PACKAGE_DIR + "/" + kPackageFile, dir + kPackageFile}) {
      std::error_code ignored;
      if (std::filesystem::is_regular_file(Utf8Path(candidate), ignored)) return candidate;
    }
  }
  return kPackageFile;  // the loader's search path
}

class TLoadedPackage {
 public:
  explicit TLoadedPackage(std::string path) {
    // A bare file name in the current directory means that file, not a search.
    std::error_code ignored;
    if (path.find_first_of("/\\") == std::string::npos &&
        std::filesystem::exists(Utf8Path(path), ignored))
      path = "./" + path;
    FModule = LoadPackage(path);
    try {
      RegisterPackage(FModule);
    } catch (...) {
      UnloadPackage(FModule);
      throw;
    }
  }
  ~TLoadedPackage() { UnloadPackage(FModule); }
  TLoadedPackage(const TLoadedPackage&) = delete;
  TLoadedPackage& operator=(const TLoadedPackage&) = delete;

  HMODULE Module() const { return FModule; }

 private:
  HMODULE FModule;
};

// ---- Output ----

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += Json(items[i]);
  }
  return out + "]";
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out.empty() ? "(none)" : out;
}

// ---- Commands ----

struct TArgs {
  std::vector<std::string> Positional;
  bool JsonOutput = false;
  std::optional<std::string> BinaryOut;
  std::optional<std::string> To;
  std::optional<std::string> Package;
};

int PackageCommand(const TArgs& a) {
  if (a.Positional.size() > 2) throw TUsageError("package takes at most one PATH");
  const std::string path = a.Positional.size() == 2 ? a.Positional[1] : DefaultPackage();
  TLoadedPackage package(path);
  const TPackageDescription d = GetPackageDescription(package.Module());
  std::string version = "unknown";
  try {
    version = VersionText(ModuleVersion(package.Module()).FileVersion);
  } catch (const EResNotFound&) {
  }
  const char* usage = d.DesignOnly ? "design time only"
                      : d.RunOnly  ? "run time only"
                                   : "design time and run time";
  const std::vector<TPalettePage> pages = PalettePages();
  if (a.JsonOutput) {
    std::string palette = "[";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      std::vector<std::string> classes;
      for (TComponentClass c : pages[i].Classes) classes.emplace_back(c->ClassName);
      if (i > 0) palette += ',';
      palette.append("{\"page\":").append(Json(pages[i].Name));
      palette.append(",\"classes\":").append(JsonList(classes)).append("}");
    }
    palette += "]";
    std::cout << "{\"file\":" << Json(d.FileName) << ",\"description\":" << Json(d.Description)
              << ",\"version\":" << Json(version) << ",\"requires\":" << JsonList(d.Requires)
              << ",\"contains\":" << JsonList(d.Contains)
              << ",\"designOnly\":" << (d.DesignOnly ? "true" : "false")
              << ",\"runOnly\":" << (d.RunOnly ? "true" : "false") << ",\"palette\":" << palette
              << "}\n";
    return 0;
  }
  std::cout << "Package:     " << d.FileName << "\n"
            << "Description: " << d.Description << "\n"
            << "Version:     " << version << "\n"
            << "Requires:    " << Join(d.Requires) << "\n"
            << "Contains:    " << Join(d.Contains) << "\n"
            << "Usage:       " << usage << "\n"
            << "Palette:\n";
  for (const TPalettePage& page : pages) {
    std::vector<std::string> classes;
    for (TComponentClass c : page.Classes) classes.emplace_back(c->ClassName);
    std::cout << "  " << page.Name << ": " << Join(classes) << "\n";
  }
  return 0;
}

int BitmapCommand(const TArgs& a) {
  if (a.Positional.size() != 3 && a.Positional.size() != 4)
    throw TUsageError("bitmap takes [PATH] CLASS OUT.bmp");
  const bool hasPath = a.Positional.size() == 4;
  const std::string path = hasPath ? a.Positional[1] : DefaultPackage();
  const std::string className = a.Positional[hasPath ? 2 : 1];
  const std::string out = a.Positional[hasPath ? 3 : 2];
  TLoadedPackage package(path);
  bool registered = false;
  for (TComponentClass c : PackageClasses(package.Module()))
    registered = registered || SameText(c->ClassName, className);
  if (!registered) throw Exception("package " + path + " registers no class " + className);
  const TResourceEntry* r = FindResource(package.Module(), className, RT_BITMAP);
  if (r == nullptr) throw Exception("package " + path + " has no palette bitmap " + className);
  WriteFile(out, std::string_view(static_cast<const char*>(r->Data), r->Size));
  return 0;
}

void SetProperty(TComponent* c, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0)
    throw TUsageError("expected PROP=VALUE, found '" + assignment + "'");
  const std::string name = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  const TPropInfo* p = FindPropInfo(c->ClassType(), name);
  if (p == nullptr) throw Exception(c->ClassName() + " has no property " + name);
  const TTypeInfo* type = p->PropType;
  switch (type->Kind) {
    case tkLString:
      p->SetStr(c, value);
      return;
    case tkEnumeration: {
      const std::int64_t v = GetEnumValue(type, value);
      if (v < 0)
        throw Exception(name + ": '" + value + "' is not a " + type->Name + " (" +
                        GetEnumNameList(type) + ")");
      p->SetOrd(c, v);
      return;
    }
    case tkInteger: {
      std::int64_t v = 0;
      std::size_t used = 0;
      try {
        v = std::stoll(value, &used, 10);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != value.size() || v < type->MinValue || v > type->MaxValue)
        throw Exception(name + ": '" + value + "' is not an integer from " +
                        std::to_string(type->MinValue) + " to " + std::to_string(type->MaxValue));
      p->SetOrd(c, v);
      return;
    }
  }
}

int NewCommand(const TArgs& a) {
  if (a.Positional.size() < 3) throw TUsageError("new takes CLASS NAME [PROP=VALUE]...");
  TLoadedPackage package(a.Package.value_or(DefaultPackage()));
  TComponentClass cls = FindClass(a.Positional[1]);
  std::unique_ptr<TComponent> c(cls->Create(nullptr));
  c->SetName(a.Positional[2]);
  for (std::size_t i = 3; i < a.Positional.size(); ++i) SetProperty(c.get(), a.Positional[i]);
  TMemoryStream binary;
  binary.WriteComponent(c.get());
  if (a.BinaryOut) {
    WriteFile(*a.BinaryOut, View(binary));
    return 0;
  }
  binary.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(&binary, &text);
  WriteFile("-", View(text));
  return 0;
}

// The form in Input, whole: data after it is an error in a file of one form.
void CheckRest(const std::string& file, std::string_view data, std::int64_t used, bool binary) {
  for (std::size_t i = static_cast<std::size_t>(used); i < data.size(); ++i)
    if (binary || static_cast<unsigned char>(data[i]) > ' ')
      throw Exception(file + ": unexpected data after the form at offset " + std::to_string(i));
}

int ConvertCommand(const TArgs& a) {
  if (a.Positional.size() != 3) throw TUsageError("convert takes IN OUT --to text|binary");
  if (!a.To || (*a.To != "text" && *a.To != "binary"))
    throw TUsageError("convert needs --to text or --to binary");
  const std::string& inName = a.Positional[1];
  TMemoryStream in, out;
  ReadFile(inName, in);
  const std::string_view data = View(in);
  const bool binary = IsBinaryForm(data);
  try {
    if (binary && *a.To == "text") {
      ObjectBinaryToText(&in, &out);
    } else if (!binary && *a.To == "binary") {
      ObjectTextToBinary(&in, &out);
    } else if (binary) {
      // Checked through the text converter, then copied as it is.
      TMemoryStream scratch;
      ObjectBinaryToText(&in, &scratch);
      out.WriteBuffer(data.data(), static_cast<std::int32_t>(in.Position()));
    } else {
      TMemoryStream scratch;
      ObjectTextToBinary(&in, &scratch);
      scratch.SetPosition(0);
      ObjectBinaryToText(&scratch, &out);
    }
  } catch (const Exception& e) {
    throw Exception(inName + ": " + e.Message());
  }
  CheckRest(inName, data, in.Position(), binary);
  WriteFile(a.Positional[2], View(out));
  return 0;
}

// The values the platform would store, in its order.
std::vector<std::pair<std::string, std::string>> StoredValues(const TComponent* c, bool quote) {
  std::vector<std::pair<std::string, std::string>> values;
  TComponentClass cls = c->ClassType();
  for (const bool defined : {false, true}) {
    for (int i = 0; i < GetPropCount(cls, defined); ++i) {
      const TPropInfo* p = GetPropInfo(cls, i, defined);
      if (!p->Stored) continue;
      if (p->PropType->Kind == tkLString) {
        const std::string s = p->GetStr(c);
        if (!p->HasDefault || !s.empty())
          values.emplace_back(p->Name, quote ? Json(s) : "'" + s + "'");
        continue;
      }
      const std::int64_t v = p->GetOrd(c);
      if (p->HasDefault && v == p->Default) continue;
      std::string text =
          p->PropType->Kind == tkEnumeration ? GetEnumName(p->PropType, v) : std::to_string(v);
      if (quote && p->PropType->Kind == tkEnumeration) text = Json(text);
      values.emplace_back(p->Name, text);
    }
  }
  return values;
}

void ShowText(const TComponent* c, int depth) {
  const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
  std::cout << indent << (c->Name().empty() ? "" : c->Name() + ": ") << c->ClassName() << "\n";
  for (const auto& [name, value] : StoredValues(c, false))
    std::cout << indent << "  " << name << " = " << value << "\n";
  for (int i = 0; i < c->ComponentCount(); ++i) ShowText(c->Components(i), depth + 1);
}

std::string ShowJson(const TComponent* c) {
  std::string out =
      "{\"name\":" + Json(c->Name()) + ",\"class\":" + Json(c->ClassName()) + ",\"properties\":{";
  bool first = true;
  for (const auto& [name, value] : StoredValues(c, true)) {
    if (!first) out += ',';
    out.append(Json(name)).append(":").append(value);
    first = false;
  }
  out += "},\"components\":[";
  for (int i = 0; i < c->ComponentCount(); ++i) {
    if (i > 0) out += ',';
    out += ShowJson(c->Components(i));
  }
  return out + "]}";
}

int ShowCommand(const TArgs& a) {
  if (a.Positional.size() != 2) throw TUsageError("show takes FORM");
  const std::string& file = a.Positional[1];
  TMemoryStream in;
  ReadFile(file, in);
  const std::string_view data = View(in);
  TLoadedPackage package(a.Package.value_or(DefaultPackage()));
  const bool binary = IsBinaryForm(data);
  std::unique_ptr<TComponent> root;
  try {
    root.reset(binary ? in.ReadComponent(nullptr) : ReadComponentText(&in, nullptr));
  } catch (const Exception& e) {
    throw Exception(file + ": " + e.Message());
  }
  CheckRest(file, data, in.Position(), binary);
  if (a.JsonOutput)
    std::cout << ShowJson(root.get()) << "\n";
  else
    ShowText(root.get(), 0);
  return 0;
}

TArgs Parse(int argc, char** argv) {
  TArgs a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* option) {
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

// What a verb printed must have reached standard output: a full disk or a
// failed write is an error, not a success with the output lost.
int Flushed(int status) {
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    throw Exception("error writing standard output");
  return status;
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

int tsha::design::Main(int argc, char** argv) {
  try {
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
        Usage();
        return Flushed(0);
      }
    const TArgs a = Parse(argc, argv);
    if (a.Positional.empty()) throw TUsageError("no command given (try --help)");
    const std::string& command = a.Positional[0];
    if (a.JsonOutput && command != "package" && command != "show")
      throw TUsageError("--json applies to package and show only");
    if (a.BinaryOut && command != "new") throw TUsageError("--binary applies to new only");
    if (a.To && command != "convert") throw TUsageError("--to applies to convert only");
    if (command == "package") return Flushed(PackageCommand(a));
    if (command == "bitmap") return Flushed(BitmapCommand(a));
    if (command == "new") return Flushed(NewCommand(a));
    if (command == "convert") return Flushed(ConvertCommand(a));
    if (command == "show") return Flushed(ShowCommand(a));
    throw TUsageError("unknown command '" + command + "' (try --help)");
  } catch (const TUsageError& e) {
    std::cerr << "tsha-design: " << OneLine(e.what()) << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tsha-design: " << OneLine(e.what()) << "\n";
    return 1;
  }
}
