// Builds binary stored forms byte by byte, and runs the stream conversions.
#pragma once

#include <cstdint>
#include <string>

#include "tsha/platform/filer.h"
#include "tsha/platform/streams.h"

namespace tsha_test {

struct FormBytes {
  std::string s;
  FormBytes& b(int v) {
    s += static_cast<char>(v);
    return *this;
  }
  FormBytes& raw(const std::string& r) {
    s += r;
    return *this;
  }
  FormBytes& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    return *this;
  }
  // A length byte, then the bytes.
  FormBytes& str(const std::string& t) { return b(static_cast<int>(t.size())).raw(t); }
  // A property: its name, then a value type byte (the payload follows).
  FormBytes& prop(const std::string& name, int type) { return str(name).b(type); }
  // Space-separated hexadecimal bytes.
  FormBytes& hex(const std::string& h) {
    for (std::size_t i = 0; i + 1 < h.size();) {
      if (h[i] == ' ') {
        ++i;
        continue;
      }
      s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
      i += 2;
    }
    return *this;
  }
};

inline std::string Contents(tsha::TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

inline void Fill(tsha::TMemoryStream& m, const std::string& data) {
  m.Clear();
  m.WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  m.SetPosition(0);
}

inline std::string BinaryToText(const std::string& binary) {
  tsha::TMemoryStream in, out;
  Fill(in, binary);
  tsha::ObjectBinaryToText(&in, &out);
  return Contents(out);
}

inline std::string TextToBinary(const std::string& text) {
  tsha::TMemoryStream in, out;
  Fill(in, text);
  tsha::ObjectTextToBinary(&in, &out);
  return Contents(out);
}

// Spaced uppercase hex, for readable failures.
inline std::string Hex(const std::string& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

}  // namespace tsha_test
