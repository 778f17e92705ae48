// tsha: SHA-1 (FIPS 180-1) and the original Secure Hash Algorithm of FIPS 180
// ("SHA-0") as the component TSHA.
//
//   tsha::TSHA sha(nullptr);        // or owned by another component
//   sha.Init();
//   sha.HashString("abc");          // any mix of Update / HashByte / HashString /
//   sha.Update(bytes);              //   HashFile / HashStream, concatenated in order
//   sha.Finish();
//   sha.GetHashString();            // "A9993E364706816ABA3E25717850C26C9CD0D89D"
//
//   tsha::ToHex(tsha::SHA1("abc"))  // "a9993e36...", one call, as sha1sum prints
//
// One instance must not be used by two threads at once; separate instances may.
//
// The names are those of the component class library this stands in for:
//   T...        a class or type (TSHA, TStream, THashType, TSHADigest);
//   E...        an exception class; all derive from Exception, which derives
//               from std::exception, so `catch (const std::exception&)` takes
//               every error tsha raises;
//   ht...       the values of THashType;
//   AnsiString  std::string used as a string of bytes: hashed as they stand,
//               no terminator; file names in it are UTF-8;
//   owner       the TComponent* a component is constructed with, which
//               deletes it when it is itself destroyed. nullptr: you own it,
//               on the stack or wherever. Give an owner only to a component
//               made with new; deleting it before its owner is fine, it
//               leaves the owner as it goes.
// docs/cpp-programmers.md says more.
#pragma once

#if __cplusplus < 202002L
#error "tsha needs C++20 or later: compile with -std=c++20 (or a later standard)"
#endif

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <limits>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>

#include "tsha/platform/component.h"
#include "tsha/platform/streams.h"
#include "tsha/platform/sysutils.h"
#include "tsha/platform/typinfo.h"

namespace tsha {

// ---- Types ------------------------------------------------------------------

// Stored in one byte. Only htSHA1 rotates the message schedule; every other
// value hashes as htSHA.
enum THashType : std::uint8_t {
  htSHA1 = 0,  // SHA-1, FIPS 180-1
  htSHA = 1,   // SHA of FIPS 180, often called SHA-0
};

// The five chaining values, each most significant byte first.
using TSHADigest = std::array<std::uint8_t, 20>;

namespace detail {
template <class T>
concept ByteElement = std::same_as<T, std::byte> || std::same_as<T, unsigned char> ||
    std::same_as<T, signed char> || std::same_as<T, char> || std::same_as<T, char8_t>;
template <class R>
using RangeElement = std::remove_cv_t<std::ranges::range_value_t<R>>;
// Character arrays are left out: a string literal's terminating NUL would be
// hashed with it. Pass a std::string_view, or use HashString.
template <class R>
concept CharacterArray = std::is_array_v<std::remove_cvref_t<R>> &&
    (std::same_as<RangeElement<R>, char> || std::same_as<RangeElement<R>, char8_t>);
}  // namespace detail

// Bytes in one piece of memory: std::vector<std::uint8_t>, std::string,
// std::span<const char>, std::array<std::byte, N>, an unsigned char array...
template <class R>
concept ByteRange = std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
    detail::ByteElement<detail::RangeElement<R>> && !detail::CharacterArray<R>;

template <ByteRange R>
std::span<const std::byte> AsBytes(const R& Data) {
  return std::as_bytes(std::span(std::ranges::data(Data), std::ranges::size(Data)));
}

// ---- The component ----------------------------------------------------------

class TSHA : public TComponent {
 public:
  // A new instance is all zero: HashType is htSHA1 and the hash state is not
  // initialised, so a message must start with Init. Without it the input is
  // compressed from all-zero chaining values: a digest that is repeatable but
  // is no SHA-1 or SHA-0 of anything, as this component has always done. The
  // same goes for a second message after Finish without Init.
  using TComponent::TComponent;

  // -- One message: Init, any number of inputs, Finish --

  // Loads the initial chaining values and clears the bit count: call it
  // before the first input of every message. HashType and the last digest
  // are kept.
  void Init();
  // Exactly Init, whatever its name suggests: it restarts the message, erases
  // nothing, and the last digest stays readable through GetHashDigest.
  void Burn();

  // Absorbs Data[0..Len-1]; the caller must supply at least Len bytes.
  void Update(const void* Data, std::uint32_t Len);
  // Absorbs any number of bytes, past 4 GiB too.
  void Update(std::span<const std::byte> Data);
  template <ByteRange R>
  void Update(const R& Data) {
    Update(AsBytes(Data));
  }
  // Any other integral length (size_t, off_t, ssize_t, std::streamsize, int,
  // long, ...) hashes every byte it says: Update(map, st.st_size) takes the
  // whole file, where a conversion to the 32-bit form would drop the high
  // bits. A negative length, or one past what this process can address,
  // raises Exception and absorbs nothing.
  template <std::integral Length>
  requires(!std::same_as<Length, std::uint32_t> &&
           !std::same_as<Length, bool>) void Update(const void* Data, Length Len) {
    if constexpr (std::is_signed_v<Length>) {
      if (Len < 0) NegativeLength(Len);
    }
    if constexpr (sizeof(Length) <= sizeof(std::uint32_t)) {
      Update(Data, static_cast<std::uint32_t>(Len));
    } else {
      using Wide = std::make_unsigned_t<Length>;
      if constexpr (std::numeric_limits<Wide>::max() > std::numeric_limits<std::size_t>::max()) {
        if (static_cast<Wide>(Len) > std::numeric_limits<std::size_t>::max())
          UnaddressableLength(static_cast<Wide>(Len));
      }
      Update(std::span(static_cast<const std::byte*>(Data), static_cast<std::size_t>(Len)));
    }
  }

  // Pads the message, stores and returns its digest, and zeroes the working
  // state: the next message needs Init again (see the constructor).
  TSHADigest Finish();

  // -- A copy of the hash in progress --

  // Copies Source's hash type, its whole working state (chaining values, bit
  // count, pending bytes and schedule) and its last digest into this
  // instance; Name, Tag, Owner and DesignInfo stay as they are. The two then
  // go on independently, each as Source alone would have: hash a common
  // prefix once, then each continuation in a copy.
  void Assign(const TSHA& Source);

  // -- The digest of the last Finish (all zero before the first) --

  TSHADigest GetHashDigest() const { return FDigest; }
  // 40 uppercase hexadecimal digits, digest byte 0 first.
  AnsiString GetHashString() const;

  // -- Input sources; each adds to the message in progress --

  void HashByte(std::uint8_t B);
  // The string's bytes as they stand: no terminator, no length prefix.
  void HashString(std::string_view S);
  void HashString(const AnsiString& S);  // kept for programs built before the view
  void HashString(const char* S) { HashString(std::string_view(S)); }
  // Reads the named file from its first byte, with other writers denied.
  // Raises EFOpenError when it cannot be opened (the state is then unchanged).
  // A narrow name is UTF-8, on Windows too (where a std::filesystem::path
  // made from one would read it in the ANSI code page).
  void HashFile(const AnsiString& FileName);
  void HashFile(const char* FileName) { HashFile(AnsiString(FileName)); }
  void HashFile(std::string_view FileName) { HashFile(AnsiString(FileName)); }
  void HashFile(const std::filesystem::path& FileName);
  // Reads Stream from its position to its end, in pieces of 2048 bytes; the
  // stream stays the caller's. Raises Exception("Invalid Stream Object") for a
  // null stream or any failure while reading or hashing; the exception that
  // arose is nested in it (std::rethrow_if_nested gives it back).
  void HashStream(TStream* Stream);
  // The same for a standard stream, which ends with eofbit and failbit set as
  // std::istream::read leaves them at the end. A stream already failed, or
  // one whose reading sets badbit or raises, is an "Invalid Stream Object".
  void HashStream(std::istream& Stream);

  // -- Component surface --

  // The published property: read and written directly, no side effect. A
  // change takes effect at the next block compressed.
  THashType HashType() const { return FHashType; }
  void SetHashType(THashType Value) { FHashType = Value; }

  // "1.11a", in every state: the component's own version, which programs and
  // stored forms carried over from the original component compare with. The
  // package that carries it is tsha 1.0.0 (tsha.pc, the CMake package's
  // tsha_VERSION); the two are numbered apart.
  AnsiString GetVersion() const;

 private:
  friend struct TSHAInspector;  // white-box tests only

  [[noreturn]] static void NegativeLength(long long Len);
  [[noreturn]] static void UnaddressableLength(unsigned long long Len);

  // The compression steps. Update compresses through the fastest path of this
  // CPU, which leaves the state exactly as Transform would.
  static std::uint32_t Rol(std::uint32_t x, int n) { return std::rotl(x, n); }
  std::uint32_t Blk0(int i);
  std::uint32_t Blk(int i);
  void R0(std::uint32_t* A, int v, int w, int x, int y, int z, int i);
  void R1(std::uint32_t* A, int v, int w, int x, int y, int z, int i);
  void R2(std::uint32_t* A, int v, int w, int x, int y, int z, int i);
  void R3(std::uint32_t* A, int v, int w, int x, int y, int z, int i);
  void R4(std::uint32_t* A, int v, int w, int x, int y, int z, int i);
  void Transform();

  std::uint32_t FState[5] = {};
  std::uint32_t FCountLo = 0;
  std::uint32_t FCountHi = 0;
  std::uint32_t FBlock[16] = {};
  std::uint8_t FBuffer[64] = {};
  TSHADigest FDigest = {};
  THashType FHashType = htSHA1;
};

// ---- One-shot ----------------------------------------------------------------

// The digest of Data alone: Init, Update, Finish on a TSHA of that type.
TSHADigest SHA1(std::span<const std::byte> Data);
TSHADigest SHA0(std::span<const std::byte> Data);
template <ByteRange R>
TSHADigest SHA1(const R& Data) {
  return SHA1(AsBytes(Data));
}
template <ByteRange R>
TSHADigest SHA0(const R& Data) {
  return SHA0(AsBytes(Data));
}
inline TSHADigest SHA1(std::string_view Text) {
  return SHA1(AsBytes(Text));
}
inline TSHADigest SHA0(std::string_view Text) {
  return SHA0(AsBytes(Text));
}

// 40 lowercase hexadecimal digits, digest byte 0 first: what sha1sum prints.
// (GetHashString gives the same digits in uppercase.)
AnsiString ToHex(const TSHADigest& Digest);

// ---- Stored forms and the palette -------------------------------------------

// THashType's type information ("htSHA1", "htSHA") and TSHA's published
// properties: Name and Tag (inherited) and HashType, which declares no default
// and so is stored always, by identifier.
extern const TTypeInfo TypeInfoTHashType;
extern const TClassInfo ClassInfoTSHA;
// Makes TSHA's type information known to every program that includes this
// header. The engine's own files are built without it: they only hash, and
// the type information belongs to the component layer above them.
#if !defined(TSHA_ENGINE_SOURCES)
inline const TTypeInfoRegistrar TSHATypeInfoRegistrar{&ClassInfoTSHA};
#endif

// The unit's registration procedure, which a design host calls when it loads
// the package: TSHA on the palette page "Crypto".
void Register();

// ---- Compression paths ------------------------------------------------------

// The name of the compression path in use: "portable", "simd" or "shani".
// Chosen once from the CPU; TSHA_BACKEND in the environment forces one. When
// TSHA_BACKEND names no path, or one this CPU cannot run, this and every
// compression raise Exception with a message naming the value and the choices.
const char* ActiveBackend();

}  // namespace tsha
