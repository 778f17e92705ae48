// Stand-in for the few run-time helpers of the component class library that
// tsha uses: the 8-bit string, the exception base, IntToHex and
// SysErrorMessage.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tsha {

// The platform's 8-bit string: bytes as they stand, no terminator counted.
using AnsiString = std::string;

// Base of every exception the platform layer and the component raise.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString Msg) : FMessage(std::move(Msg)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const AnsiString& Message() const noexcept { return FMessage; }

 private:
  AnsiString FMessage;
};

// Equal when compared without regard to ASCII case.
bool SameText(const AnsiString& S1, const AnsiString& S2);
AnsiString UpperCase(const AnsiString& S);

// Uppercase hexadecimal text of Value, zero-padded to at least Digits digits.
AnsiString IntToHex(std::int64_t Value, int Digits);

// The system's text for an errno value. Safe from any thread, which
// std::strerror (and, in libstdc++, std::generic_category().message) is not.
AnsiString SysErrorMessage(int ErrorCode);

}  // namespace tsha
