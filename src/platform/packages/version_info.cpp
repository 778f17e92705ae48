/*
 * Converts between TVersionInfo and the binary VS_VERSION_INFO resource, a tree of length-prefixed
 * blocks with UTF-16 keys. Building works from the leaves up: each finished block is a string that
 * its parent appends, so lengths are known by the time they are stored. Parsing works from the
 * root down, with TParser turning offsets into nodes and each child held within its parent's end.
 * Malformed input ends in EReadError with the offset where it was noticed.
 */
#include "tsha/platform/version_info.h"
#include "little_endian.h"

#include "tsha/platform/streams.h"

namespace tsha {

namespace {

using detail::Put16;
using detail::Put32;

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedStrucVersion = 0x00010000;
constexpr std::uint32_t kFileFlagsMask = 0x3F;
constexpr std::size_t kFixedSize = 52;

// Each byte becomes one 16-bit unit, followed by a zero unit. The cast to unsigned char keeps
// bytes above 127 from being sign-extended.
void PutWide(std::string& s, const AnsiString& text) {
  for (const char c : text) Put16(s, static_cast<unsigned char>(c));
  Put16(s, 0);
}
// Pads relative to the start of this string. That also holds inside the finished resource, because
// Block places each child at a multiple of four.
void Align(std::string& s) {
  while (s.size() % 4 != 0) s += '\0';
}

// One block: wLength, wValueLength, wType, the key, then the value and the
// children, each starting on a 32-bit boundary.
std::string Block(const AnsiString& Key, std::uint16_t Type, const std::string& Value,
                  std::uint16_t ValueLength, const std::vector<std::string>& Children) {
  std::string b;
  // The length is not known yet: two bytes are reserved here and filled in at the end. For the key
  // "Translation" with a 4-byte value, the header takes 6 bytes and the key 24, padding brings 30
  // to 32, and the stored length is 36.
  Put16(b, 0);
  Put16(b, ValueLength);
  Put16(b, Type);
  PutWide(b, Key);
  Align(b);
  b += Value;
  for (const std::string& c : Children) {
    // Padding goes in before a child, so the gap between two siblings counts in the parent's
    // length but not in the earlier sibling's.
    Align(b);
    b += c;
  }
  b[0] = static_cast<char>(b.size() & 0xFF);
  b[1] = static_cast<char>(b.size() >> 8);
  return b;
}

std::string Fixed(const TVersionInfo& v) {
  std::string f;
  Put32(f, kFixedSignature);
  Put32(f, kFixedStrucVersion);
  Put32(f, static_cast<std::uint32_t>(v.FileVersion[0]) << 16 | v.FileVersion[1]);
  Put32(f, static_cast<std::uint32_t>(v.FileVersion[2]) << 16 | v.FileVersion[3]);
  Put32(f, static_cast<std::uint32_t>(v.ProductVersion[0]) << 16 | v.ProductVersion[1]);
  Put32(f, static_cast<std::uint32_t>(v.ProductVersion[2]) << 16 | v.ProductVersion[3]);
  Put32(f, kFileFlagsMask);
  Put32(f, v.FileFlags);
  Put32(f, v.FileOS);
  Put32(f, v.FileType);
  Put32(f, v.FileSubtype);
  Put32(f, 0);  // file date
  Put32(f, 0);
  return f;
}

// Always four digits, highest first, with leading zeros: 1033 gives "0409".
std::string Hex4(unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(v >> shift) & 15];
  return s;
}

// ---- Parsing ----

class TParser {
 public:
  TParser(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}

  // All offsets count from the start of the whole resource, not of the block. End excludes any
  // padding that follows the block.
  struct TNode {
    AnsiString Key;
    std::uint16_t Type = 0;
    std::size_t ValueAt = 0, ValueLength = 0;  // ValueLength in the block's own units
    std::size_t ChildrenAt = 0, End = 0;
  };

  [[noreturn]] void Fail(std::size_t At, const std::string& What) const {
    throw EReadError("Invalid version resource at offset " + std::to_string(At) + ": " + What);
  }
  std::uint32_t U16(std::size_t At) const {
    if (At + 2 > FSize) Fail(At, "truncated");
    return static_cast<std::uint32_t>(FData[At] | FData[At + 1] << 8);
  }
  // Both halves go through U16, so each is checked against the size.
  std::uint32_t U32(std::size_t At) const { return U16(At) | U16(At + 2) << 16; }
  static std::size_t Aligned(std::size_t At) { return (At + 3) & ~std::size_t{3}; }

  // Limit is the parent's End, or the resource size for the root. A length under 6 could not hold
  // the three header words, and refusing it also guarantees that Children moves forward.
  TNode Node(std::size_t At, std::size_t Limit) const {
    TNode n;
    const std::size_t length = U16(At);
    if (length < 6 || At + length > Limit) Fail(At, "block length out of range");
    n.End = At + length;
    n.ValueLength = U16(At + 2);
    n.Type = static_cast<std::uint16_t>(U16(At + 4));
    std::size_t p = At + 6;
    for (;;) {
      if (p + 2 > n.End) Fail(p, "key not terminated");
      const std::uint32_t c = U16(p);
      p += 2;
      if (c == 0) break;
      n.Key += static_cast<char>(c < 128 ? c : '?');
    }
    n.ValueAt = Aligned(p);
    // A text block (type 1) counts its value in 16-bit units, a binary one in bytes.
    const std::size_t valueBytes = n.Type == 1 ? 2 * n.ValueLength : n.ValueLength;
    // An empty value is let through even if aligning moved ValueAt past End, since a block's own
    // length need not include the padding after its key.
    if (n.ValueAt + valueBytes > n.End && valueBytes != 0) Fail(At, "value past the block's end");
    // For a block without children this may lie beyond End; Children then visits nothing.
    n.ChildrenAt = Aligned(n.ValueAt + valueBytes);
    return n;
  }
  AnsiString Text(const TNode& n) const {
    AnsiString s;
    for (std::size_t i = 0; i < n.ValueLength; ++i) {
      const std::uint32_t c = U16(n.ValueAt + 2 * i);
      if (c == 0) break;
      s += static_cast<char>(c < 128 ? c : '?');
    }
    return s;
  }
  template <class F>
  void Children(const TNode& n, F&& Each) const {
    // Fewer than 6 bytes left cannot hold a header, so they are taken as padding and end the walk.
    for (std::size_t p = n.ChildrenAt; p + 6 <= n.End; p = Aligned(Node(p, n.End).End))
      Each(Node(p, n.End));
  }

  const std::uint8_t* FData;
  std::size_t FSize;
};

}  // namespace

AnsiString VersionText(const std::array<std::uint16_t, 4>& Version) {
  return std::to_string(Version[0]) + "." + std::to_string(Version[1]) + "." +
         std::to_string(Version[2]) + "." + std::to_string(Version[3]);
}

std::string BuildVersionResource(const TVersionInfo& Info) {
  std::vector<std::string> strings;
  for (const auto& [key, value] : Info.Strings) {
    std::string v;
    PutWide(v, value);
    // The length counts units including the terminator: "1.0" gives 4, though its value takes 8
    // bytes.
    strings.push_back(Block(key, 1, v, static_cast<std::uint16_t>(value.size() + 1), {}));
  }
  // The table's key is the language and code page in hex: 1033 and 1200 give "040904B0".
  const std::string table = Block(Hex4(Info.Language) + Hex4(Info.CodePage), 1, "", 0, strings);
  const std::string stringInfo = Block("StringFileInfo", 1, "", 0, {table});
  std::string translation;
  Put16(translation, Info.Language);
  Put16(translation, Info.CodePage);
  // A binary value: two 16-bit words, hence a length of 4 bytes.
  const std::string var = Block("Translation", 0, translation, 4, {});
  const std::string varInfo = Block("VarFileInfo", 1, "", 0, {var});
  return Block("VS_VERSION_INFO", 0, Fixed(Info), kFixedSize, {stringInfo, varInfo});
}

TVersionInfo ParseVersionResource(const void* Data, std::size_t Size) {
  const TParser p(static_cast<const std::uint8_t*>(Data), Size);
  const TParser::TNode root = p.Node(0, Size);
  // The fixed part's length is checked here, so the fixed offsets read below lie within the root
  // block.
  if (root.Key != "VS_VERSION_INFO" || root.ValueLength != kFixedSize)
    p.Fail(0, "expected VS_VERSION_INFO with its fixed part");
  const std::size_t f = root.ValueAt;
  if (p.U32(f) != kFixedSignature) p.Fail(f, "bad signature of the fixed part");
  TVersionInfo v;
  // Undoes the packing in Fixed: the high half of each 32-bit value comes first.
  const auto words = [&](std::size_t at, std::array<std::uint16_t, 4>& out) {
    const std::uint32_t ms = p.U32(at), ls = p.U32(at + 4);
    out = {static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms),
           static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls)};
  };
  words(f + 8, v.FileVersion);
  words(f + 16, v.ProductVersion);
  v.FileFlags = p.U32(f + 28);
  v.FileOS = p.U32(f + 32);
  v.FileType = p.U32(f + 36);
  v.FileSubtype = p.U32(f + 40);
  // Unknown keys are skipped. Strings of all tables go into one list in the order found, and the
  // language and code page come from Translation, not from a table's key. Only the first pair of a
  // Translation block is read.
  p.Children(root, [&](const TParser::TNode& child) {
    if (child.Key == "StringFileInfo") {
      p.Children(child, [&](const TParser::TNode& table) {
        p.Children(table,
                   [&](const TParser::TNode& s) { v.Strings.emplace_back(s.Key, p.Text(s)); });
      });
    } else if (child.Key == "VarFileInfo") {
      p.Children(child, [&](const TParser::TNode& var) {
        if (var.Key == "Translation" && var.ValueLength >= 4) {
          v.Language = static_cast<std::uint16_t>(p.U16(var.ValueAt));
          v.CodePage = static_cast<std::uint16_t>(p.U16(var.ValueAt + 2));
        }
      });
    }
  });
  return v;
}

}  // namespace tsha
