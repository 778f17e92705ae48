/*
 * Moves whole forms between files and memory and checks what surrounds them. ReadFile fills a
 * stream and rewinds it, View lends its bytes without a copy, and WriteFile sends bytes to
 * standard output or to ReplaceFile. IsBinaryForm tells the two formats apart by their first
 * bytes, and CheckRest rejects leftovers once a form has been read.
 */
#include "form_files.h"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <vector>

#include "atomic_file.h"

namespace tsha::design {

std::filesystem::path Utf8Path(const std::string& Text) {
  // char8_t text makes the path constructor read the bytes as UTF-8 rather than in the system's
  // narrow encoding.
  return std::filesystem::path(std::u8string(Text.begin(), Text.end()));
}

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
  // tellg gives -1 when seeking failed, so an unknown size skips this and the stream grows as it
  // is written.
  if (size > 0) into.SetSize(size);
  in.clear();  // a pipe cannot seek
  into.SetPosition(0);
  std::vector<char> piece(1 << 20);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (in.gcount() > 0) into.WriteBuffer(piece.data(), static_cast<std::int32_t>(in.gcount()));
  }
  if (in.bad()) throw Exception(path + ": read error");
  // Cuts the stream to the bytes really read, in case the file shrank after it was measured.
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
  ReplaceFile(path, data);
}

bool IsBinaryForm(std::string_view data) {
  return data.substr(0, 4) == "TPF0";
}

// After a text form, blanks and control characters may follow: with used 3, "end\r\n" passes and
// "end x" fails at offset 4. After a binary form no byte may.
void CheckRest(const std::string& file, std::string_view data, std::int64_t used, bool binary) {
  for (std::size_t i = static_cast<std::size_t>(used); i < data.size(); ++i)
    if (binary || static_cast<unsigned char>(data[i]) > ' ')
      throw Exception(file + ": unexpected data after the form at offset " + std::to_string(i));
}

}  // namespace tsha::design
