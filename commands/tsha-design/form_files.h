// The files the verbs read and write: whole, in memory; output replaces a
// file in one step, or goes to standard output for "-".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tsha/platform/streams.h"

namespace tsha::design {

// A path from UTF-8 text; std::filesystem::u8path is deprecated since C++20.
std::filesystem::path Utf8Path(const std::string& Text);

// Read straight into the stream the form is read from: one copy of the file.
void ReadFile(const std::string& path, TMemoryStream& into);
std::string_view View(TMemoryStream& m);
void WriteFile(const std::string& path, std::string_view data);

bool IsBinaryForm(std::string_view data);
// The form in Input, whole: data after it is an error in a file of one form.
void CheckRest(const std::string& file, std::string_view data, std::int64_t used, bool binary);

}  // namespace tsha::design
