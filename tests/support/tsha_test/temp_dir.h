// A fresh temporary directory for one test, removed with everything in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tsha_test {

class TempDir {
 public:
  // The directory is Prefix-XXXXXX under the system's temporary directory
  // (TMPDIR, or TMP on Windows); a name that exists already is never reused.
  explicit TempDir(const std::string& Prefix = "tsha") {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 rng(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = Prefix + "-";
      for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36];
      std::error_code error;
      if (fs::create_directory(base / name, error)) {
        FPath = (base / name).string();
        return;
      }
      if (error) throw std::runtime_error("cannot create " + (base / name).string());
    }
    throw std::runtime_error("no free temporary name under " + base.string());
  }

  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Directories a test made unreadable must open again to be emptied. Each one is
    // opened up before the iterator descends into it; symlinks are left alone so
    // nothing outside the directory changes.
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(
             FPath, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FPath, ignored);
  }

  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory itself, and the path of Name inside it.
  const std::string& Path() const { return FPath; }
  std::string Path(const std::string& Name) const { return FPath + "/" + Name; }

  // Creates or replaces Name with exactly Bytes; returns its path.
  std::string Write(const std::string& Name, const std::string& Bytes) const {
    return WriteBytes(Name, Bytes.data(), Bytes.size());
  }
  std::string Write(const std::string& Name, const std::vector<std::uint8_t>& Bytes) const {
    return WriteBytes(Name, Bytes.data(), Bytes.size());
  }

 private:
  std::string WriteBytes(const std::string& Name, const void* Data, std::size_t Size) const {
    const std::string path = Path(Name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot open " + path + " for writing");
    const bool written = Size == 0 || std::fwrite(Data, 1, Size, f) == Size;
    if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + path);
    return path;
  }

  std::string FPath;
};

}  // namespace tsha_test
