#include "openssl_peer.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <utility>

namespace bench {
namespace {

bool LinkedStream(const void* Data, std::size_t Size, std::uint8_t* Out) {
  SHA_CTX ctx;
  return SHA1_Init(&ctx) == 1 && SHA1_Update(&ctx, Data, Size) == 1 && SHA1_Final(Out, &ctx) == 1;
}

bool LinkedOneShot(const void* Data, std::size_t Size, std::uint8_t* Out) {
  unsigned int n = 0;
  return EVP_Digest(Data, Size, Out, &n, EVP_sha1(), nullptr) == 1;
}

// The copies loaded apart, reached through dlsym: one per Slot.
struct Loaded {
  decltype(&SHA1_Init) Init = nullptr;
  decltype(&SHA1_Update) Update = nullptr;
  decltype(&SHA1_Final) Final = nullptr;
  decltype(&EVP_Digest) Digest = nullptr;
  decltype(&EVP_sha1) Sha1 = nullptr;
};
Loaded gLoaded[2];

template <int Slot>
bool LoadedStream(const void* Data, std::size_t Size, std::uint8_t* Out) {
  const Loaded& l = gLoaded[Slot];
  SHA_CTX ctx;
  return l.Init(&ctx) == 1 && l.Update(&ctx, Data, Size) == 1 && l.Final(Out, &ctx) == 1;
}

template <int Slot>
bool LoadedOneShot(const void* Data, std::size_t Size, std::uint8_t* Out) {
  const Loaded& l = gLoaded[Slot];
  unsigned int n = 0;
  return l.Digest(Data, Size, Out, &n, l.Sha1(), nullptr) == 1;
}

template <class Fn>
void Bind(void* lib, Fn& fn, const char* name) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
}

// A fresh libcrypto in a link-map namespace of its own, which reads Cap as
// OPENSSL_ia32cap when it starts: the CPU features it may use.
template <int Slot>
OpenSslSha1 LoadMasked(const char* Cap, std::string Label) {
  OpenSslSha1 peer{std::move(Label)};
  const char* old = std::getenv("OPENSSL_ia32cap");
  const std::string saved = old != nullptr ? old : "";
  setenv("OPENSSL_ia32cap", Cap, 1);
  void* lib = dlmopen(LM_ID_NEWLM, "libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (old != nullptr)
    setenv("OPENSSL_ia32cap", saved.c_str(), 1);
  else
    unsetenv("OPENSSL_ia32cap");
  if (lib == nullptr) {
    peer.Label += std::string(" (not loaded: ") + dlerror() + ")";
    return peer;
  }
  Loaded& l = gLoaded[Slot];
  Bind(lib, l.Init, "SHA1_Init");
  Bind(lib, l.Update, "SHA1_Update");
  Bind(lib, l.Final, "SHA1_Final");
  Bind(lib, l.Digest, "EVP_Digest");
  Bind(lib, l.Sha1, "EVP_sha1");
  if (!l.Init || !l.Update || !l.Final || !l.Digest || !l.Sha1) {
    peer.Label += " (symbols missing)";
    return peer;
  }
  peer.Stream = LoadedStream<Slot>;
  peer.OneShot = LoadedOneShot<Slot>;
  return peer;
}

}  // namespace

const OpenSslSha1& OpenSslLinked() {
  static const OpenSslSha1 peer{"OpenSSL", LinkedStream, LinkedOneShot};
  return peer;
}

const OpenSslSha1& OpenSslWithoutShaExtensions() {
  // The second word masks CPUID leaf 7 EBX; bit 29 is SHA.
  static const OpenSslSha1 peer = LoadMasked<0>(":~0x20000000", "OpenSSL, SHA extensions off");
  return peer;
}

const OpenSslSha1& OpenSslIntegerOnly() {
  // The first word masks CPUID leaf 1 (ECX in its upper half): AVX (bit 28)
  // and SSSE3 (bit 9); the second leaf 7 EBX: BMI1 (3), AVX2 (5), BMI2 (8)
  // and SHA (29).
  static const OpenSslSha1 peer =
      LoadMasked<1>("~0x1000020000000000:~0x20000128", "OpenSSL, integer-only");
  return peer;
}

}  // namespace bench
