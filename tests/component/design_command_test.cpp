// tsha-design from a shell: what it prints and writes, and one line on
// stderr with a non-zero status for every error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "form_bytes.h"
#include "tsha_test/emulator.h"
#include "tsha_test/temp_dir.h"

namespace {

// Runs the tsha-design program through the shell and judges it only by its exit status, its two
// output streams and the files it leaves. RunDesign builds the command line, sends both streams to
// temporary files and returns them in a Result. The tests cover package listings, the round trip
// between text and binary forms, a table of errors, and a write that fails midway. Forms and
// outputs live in temporary directories, so one command's output can be the next one's input.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// A directory of this process's own (CTest runs the cases side by side),
// removed with what is left in it at exit.
std::string Temp(const std::string& name) {
  static const tsha_test::TempDir dir("tsha-design");
  return dir.Path(name);
}

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the data is in the file before a
// command is started on it.
void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Prelude: shell commands run first, in the same shell.
Result RunDesign(const std::vector<std::string>& args, const std::string& prelude = {}) {
  // The prelude is put directly in front of the command, so it must end with its own separator,
  // such as "; ".
  std::string command = prelude + tsha_test::ShellCommandFor(TSHA_DESIGN_PATH);
  // Single quotes keep spaces and shell characters literal, so no argument may itself contain a
  // single quote.
  for (const std::string& a : args) command += " '" + a + "'";
  const std::string out = Temp("stdout"), err = Temp("stderr");
  // The redirections follow the last argument and so apply to the program alone, not to the
  // prelude.
  const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  // A shell that did not exit normally gives -1, which no exit status can equal. Both files are
  // read here, before they are removed.
  Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(out), ReadAll(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

const std::string kText = "object SHA1: TSHA\n  Tag = 5\n  HashType = htSHA\nend\n";

TEST(DesignCommand, PackagePrintsItsDescriptionVersionRequirementsAndPalette) {
  const Result r = RunDesign({"package", TSHA_PACKAGE_PATH});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"Description: Velmor Secure Hash Algorithm\n", "Version:     1.0.0.0\n",
                           "Requires:    vcl40\n", "Usage:       design time and run time\n",
                           "Palette:\n  Crypto: TSHA\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  const Result json = RunDesign({"package", TSHA_PACKAGE_PATH, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // The first newline is also the last character, so the JSON is a single line.
  EXPECT_EQ(json.out.find('\n'), json.out.size() - 1);
  for (const char* part :
       {"\"description\":\"Velmor Secure Hash Algorithm\"", "\"version\":\"1.0.0.0\"",
        "\"requires\":[\"vcl40\"]", "\"designOnly\":false", "\"runOnly\":false",
        "\"palette\":[{\"page\":\"Crypto\",\"classes\":[\"TSHA\"]}]"})
    EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
}

TEST(DesignCommand, NewConvertShowAndBitmapWorkTogether) {
  const std::string opt = "--package";
  Result r = RunDesign({"new", "TSHA", "SHA1", "Tag=5", "HashType=htSHA", opt, TSHA_PACKAGE_PATH});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kText);

  const std::string bin = Temp("form.bin"), txt = Temp("form.txt"), back = Temp("back.bin");
  // Without --package the class is still known, and with --binary the form goes to the file,
  // leaving standard output empty.
  r = RunDesign({"new", "TSHA", "SHA1", "Tag=5", "HashType=htSHA", "--binary", bin});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string binary = ReadAll(bin);
  EXPECT_EQ(binary.substr(0, 4), "TPF0");

  ASSERT_EQ(RunDesign({"convert", bin, txt, "--to", "text"}).status, 0);
  EXPECT_EQ(ReadAll(txt), kText);
  ASSERT_EQ(RunDesign({"convert", txt, back, "--to", "binary"}).status, 0);
  // Text and back must reproduce the binary form byte for byte, not merely an equivalent one.
  EXPECT_EQ(ReadAll(back), binary);

  // show is not told which format it gets, so it has to recognise both and print the same for
  // each.
  for (const std::string& form : {bin, txt}) {
    r = RunDesign({"show", form});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "SHA1: TSHA\n  Tag = 5\n  HashType = htSHA\n") << r.err;
  }
  r = RunDesign({"show", txt, "--json"});
  EXPECT_EQ(
      r.out,
      "{\"name\":\"SHA1\",\"class\":\"TSHA\",\"properties\":{\"Tag\":5,\"HashType\":\"htSHA\"},"
      "\"components\":[]}\n");

  const std::string bmp = Temp("tsha.bmp");
  ASSERT_EQ(RunDesign({"bitmap", "TSHA", bmp}).status, 0);
  const std::string image = ReadAll(bmp);
  EXPECT_EQ(image.size(), 1078u + 400u);
  EXPECT_EQ(image.substr(0, 2), "BM");
  for (const std::string& f : {bin, txt, back, bmp}) std::remove(f.c_str());
}

TEST(DesignCommand, EveryErrorIsOneLineOnStderrWithAFailingStatus) {
  const std::string bad = Temp("bad.dfm"), cut = Temp("cut.bin"), out = Temp("out");
  WriteAll(bad, "object X: TSHA\n  Tag 5\nend\n");
  // Four bytes of signature, a length byte of 4 and the four letters of TSHA make 9 bytes. The
  // component name should start at offset 9, which is the offset the error reports.
  WriteAll(cut, "TPF0\x04TSHA");
  // A directory exists but cannot be read as a file, which gives "cannot read" where a missing
  // path gives "cannot open".
  const std::string folder = Temp("folder");
  std::filesystem::create_directory(folder);
  struct Case {
    std::vector<std::string> args;
    std::string fragment;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frob"}, "unknown command 'frob'"},
      {{"new", "TSHA", "1x"}, "'1x' is not a valid component name"},
      {{"new", "TSHA", "S", "HashType=htMD5"}, "'htMD5' is not a THashType (htSHA1, htSHA)"},
      {{"new", "TSHA", "S", "Colour=1"}, "TSHA has no property Colour"},
      {{"new", "TSHA", "S", "Tag=abc"}, "'abc' is not an integer"},
      {{"new", "TFoo", "S"}, "Class TFoo not found"},
      {{"new", "TSHA"}, "new takes CLASS NAME"},
      {{"show", "/nonexistent/form.dfm"}, "/nonexistent/form.dfm: cannot open"},
      {{"show", bad}, bad + ": Invalid text form on line 2: expected '='"},
      {{"show", folder}, folder + ": cannot read: Is a directory"},
      {{"convert", folder, out, "--to", "text"}, folder + ": cannot read: Is a directory"},
      {{"convert", cut, out, "--to", "text"},
       cut + ": Unexpected end of form at offset 9: expected a component name"},
      {{"convert", bad, out}, "convert needs --to"},
      {{"package", "/nonexistent/libx.so"}, "Can't load package /nonexistent/libx.so"},
      {{"bitmap", "TFoo", out}, "registers no class TFoo"},
      {{"package", "--bogus"}, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    const Result r = RunDesign(c.args);
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    EXPECT_NE(r.status, 0) << label;
    EXPECT_EQ(r.out, "") << label;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind("tsha-design: ", 0), 0u) << label << r.err;
    // For empty text both sides would wrap to the same value and agree; the prefix check above is
    // what rules out an empty message.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << r.err;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << label << r.err;
  }
  // The failing convert and bitmap cases name this path as their output, and none of them may have
  // created it.
  std::ifstream none(out);
  EXPECT_FALSE(none.good()) << "a failed command left its output behind";
  std::remove(bad.c_str());
  std::remove(cut.c_str());
}

TEST(DesignCommand, AFailedWriteLeavesTheEarlierOutputAsItWas) {
  const tsha_test::TempDir dir("tsha-design-write");
  // Two mebibytes of hex digits make the text output far larger than 256 blocks, whether the shell
  // counts them as 512 or 1024 bytes, so the write fails partway.
  const std::string in =
      dir.Write("in.txt", "object X: TSHA\n  Data = {" + std::string(2 << 20, 'A') + "}\nend\n");
  const std::string out = dir.Write("out.txt", "the earlier output\n");
  ::chmod(out.c_str(), 0640);
  // Past the limit, write fails with EFBIG instead of the signal ending the run.
  const Result r = RunDesign({"convert", in, out, "--to", "text"}, "trap '' XFSZ; ulimit -f 256; ");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(out + ": cannot write: File too large"), std::string::npos) << r.err;
  // Compared inside EXPECT_TRUE, so a failure does not print what may be a large file.
  EXPECT_TRUE(ReadAll(out) == "the earlier output\n") << "the earlier output is gone";
  // The directory belongs to this test alone, so any third name would be a partial file left by
  // the failed write. Directory order is unspecified, hence the sort.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"in.txt", "out.txt"}));

  // A write that succeeds replaces the file and keeps its permission bits.
  ASSERT_EQ(RunDesign({"convert", in, out, "--to", "binary"}).status, 0);
  EXPECT_EQ(ReadAll(out).substr(0, 4), "TPF0");
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask drops the file type bits. 0640 was set by chmod above, and a file newly created under
  // the common umask of 022 would show 0644 instead.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
