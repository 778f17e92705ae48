#include "openssl_peer.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdlib>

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

// The second copy, reached through dlsym.
struct Loaded {
  decltype(&SHA1_Init) Init = nullptr;
  decltype(&SHA1_Update) Update = nullptr;
  decltype(&SHA1_Final) Final = nullptr;
  decltype(&EVP_Digest) Digest = nullptr;
  decltype(&EVP_sha1) Sha1 = nullptr;
};
Loaded gLoaded;

bool LoadedStream(const void* Data, std::size_t Size, std::uint8_t* Out) {
  SHA_CTX ctx;
  return gLoaded.Init(&ctx) == 1 && gLoaded.Update(&ctx, Data, Size) == 1 &&
         gLoaded.Final(Out, &ctx) == 1;
}

bool LoadedOneShot(const void* Data, std::size_t Size, std::uint8_t* Out) {
  unsigned int n = 0;
  return gLoaded.Digest(Data, Size, Out, &n, gLoaded.Sha1(), nullptr) == 1;
}

template <class Fn>
void Bind(void* lib, Fn& fn, const char* name) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
}

OpenSslSha1 LoadMasked() {
  OpenSslSha1 peer{"OpenSSL, SHA extensions off"};
  // The second word of OPENSSL_ia32cap masks CPUID leaf 7 EBX; bit 29 is SHA.
  // A separate link-map namespace gives a fresh libcrypto that reads it.
  const char* old = std::getenv("OPENSSL_ia32cap");
  const std::string saved = old != nullptr ? old : "";
  setenv("OPENSSL_ia32cap", ":~0x20000000", 1);
  void* lib = dlmopen(LM_ID_NEWLM, "libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (old != nullptr)
    setenv("OPENSSL_ia32cap", saved.c_str(), 1);
  else
    unsetenv("OPENSSL_ia32cap");
  if (lib == nullptr) {
    peer.Label += std::string(" (not loaded: ") + dlerror() + ")";
    return peer;
  }
  Bind(lib, gLoaded.Init, "SHA1_Init");
  Bind(lib, gLoaded.Update, "SHA1_Update");
  Bind(lib, gLoaded.Final, "SHA1_Final");
  Bind(lib, gLoaded.Digest, "EVP_Digest");
  Bind(lib, gLoaded.Sha1, "EVP_sha1");
  if (!gLoaded.Init || !gLoaded.Update || !gLoaded.Final || !gLoaded.Digest || !gLoaded.Sha1) {
    peer.Label += " (symbols missing)";
    return peer;
  }
  peer.Stream = LoadedStream;
  peer.OneShot = LoadedOneShot;
  return peer;
}

}  // namespace

const OpenSslSha1& OpenSslLinked() {
  static const OpenSslSha1 peer{"OpenSSL", LinkedStream, LinkedOneShot};
  return peer;
}

const OpenSslSha1& OpenSslWithoutShaExtensions() {
  static const OpenSslSha1 peer = LoadMasked();
  return peer;
}

}  // namespace bench
