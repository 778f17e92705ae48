// SHA1 and SHA0: one message, one call.
#include "tsha/sha.h"

namespace tsha {
namespace {

TSHADigest DigestOf(THashType Type, std::span<const std::byte> Data) {
  TSHA sha(nullptr);
  sha.SetHashType(Type);
  sha.Init();
  sha.Update(Data);
  return sha.Finish();
}

}  // namespace

TSHADigest SHA1(std::span<const std::byte> Data) {
  return DigestOf(htSHA1, Data);
}

TSHADigest SHA0(std::span<const std::byte> Data) {
  return DigestOf(htSHA, Data);
}

}  // namespace tsha
