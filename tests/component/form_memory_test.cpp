// Memory in proportion to the form: converting or loading a form of many
// small values must not cost a node per value. Measured with this program's
// own operator new, which keeps the peak of the bytes allocated at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "form_bytes.h"
#include "tsha/platform/datamodule.h"
#include "tsha/platform/filer.h"
#include "tsha/sha.h"

namespace {

std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};
std::atomic<std::int64_t> gLimit{INT64_MAX};  // past this, allocations fail

// Each block carries its size in front, so that delete can count it off.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  if (gLive.load() + static_cast<std::int64_t>(size) > gLimit.load()) throw std::bad_alloc();
  auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (p == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = size;
  const std::int64_t live = gLive += static_cast<std::int64_t>(size);
  std::int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p + kHeader;
}

void Release(void* q) noexcept {
  if (q == nullptr) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  gLive -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

namespace {

using namespace tsha;
using tsha_test::Fill;
using tsha_test::FormBytes;

// The peak of memory allocated while f runs, beyond what was live before.
template <class F>
std::int64_t PeakOf(F f) {
  const std::int64_t before = gLive.load();
  gPeak = before;
  f();
  return gPeak.load() - before;
}

// A list of Count one-byte values: two bytes each in the binary form.
std::string ListForm(int Count) {
  FormBytes f;
  f.raw("TPF0").str("TSHA").str("X").prop("L", vaList);
  for (int i = 0; i < Count; ++i) f.b(vaInt8).b(i & 0x7F);
  return f.b(0).b(0).b(0).s;
}

// Beyond the output itself, a conversion keeps at most a piece of 64 KiB
// and the largest value; both directions are held to 256 KiB here.
constexpr std::int64_t kConversionAllowance = 256 * 1024;

TEST(FormMemory, ConvertingTakesNoMemoryPerValue) {
  const std::string binary = ListForm(600000);
  TMemoryStream in;
  Fill(in, binary);
  TMemoryStream text;
  text.SetSize(8 << 20);  // room for the output, so that it is not counted
  text.SetPosition(0);
  const std::int64_t toText = PeakOf([&] { ObjectBinaryToText(&in, &text); });
  EXPECT_LT(toText, kConversionAllowance) << "binary of " << binary.size() << " bytes to text";

  const std::int64_t textSize = text.Position();
  text.SetSize(textSize);
  text.SetPosition(0);
  TMemoryStream back;
  back.SetSize(static_cast<std::int64_t>(binary.size()));
  back.SetPosition(0);
  const std::int64_t toBinary = PeakOf([&] { ObjectTextToBinary(&text, &back); });
  EXPECT_LT(toBinary, kConversionAllowance) << "text of " << textSize << " bytes to binary";
  EXPECT_EQ(back.Position(), static_cast<std::int64_t>(binary.size()));
  std::printf(
      "600,000 list values: binary (%zu bytes) to text %lld bytes, text (%lld bytes) to "
      "binary %lld bytes\n",
      binary.size(), static_cast<long long>(toText), static_cast<long long>(textSize),
      static_cast<long long>(toBinary));
}

TEST(FormMemory, LoadingTakesMemoryPerComponentNotPerValue) {
  RegisterClasses({classid<TSHA>(), classid<TDataModule>()});
  // A value list the class refuses is read to its end before anything is
  // created, and costs nothing per value.
  TMemoryStream list;
  Fill(list, ListForm(600000));
  const std::int64_t refused =
      PeakOf([&] { EXPECT_THROW(list.ReadComponent(nullptr), EReadError); });
  EXPECT_LT(refused, 64 * 1024) << "a refused list of 600,000 values";

  // Components: the plan of each, beside the components themselves.
  constexpr int kChildren = 4000;
  FormBytes f;
  f.raw("TPF0").str("TDataModule").str("M").b(0);
  for (int i = 0; i < kChildren; ++i) {
    std::string name = "S";
    name += std::to_string(i);
    f.str("TSHA").str(name).prop("HashType", vaIdent).str("htSHA").b(0).b(0);
  }
  f.b(0);
  TMemoryStream form;
  Fill(form, f.s);
  std::unique_ptr<TComponent> root;
  const std::int64_t loading = PeakOf([&] { root.reset(form.ReadComponent(nullptr)); });
  ASSERT_EQ(root->ComponentCount(), kChildren);
  const std::int64_t live = gLive.load();
  root.reset();
  const std::int64_t components = live - gLive.load();
  const std::int64_t working = loading - components;
  EXPECT_LT(working, 8 * static_cast<std::int64_t>(f.s.size()) + kConversionAllowance)
      << "working memory loading " << kChildren << " components";
  std::printf(
      "%d components (%zu bytes of form): %lld bytes working, %lld bytes kept by the "
      "components\n",
      kChildren, f.s.size(), static_cast<long long>(working), static_cast<long long>(components));
}

TEST(FormMemory, RunningOutIsAReadErrorSayingWhere) {
  FormBytes big;
  big.raw("TPF0")
      .str("T")
      .str("X")
      .prop("S", vaLString)
      .le(1 << 20, 4)
      .raw(std::string(1 << 20, 'x'));
  big.b(0).b(0);
  const std::string text = "object X: T\n  A = 1\n  S = '" + std::string(1 << 20, 'x') + "'\nend\n";
  struct Case {
    const char* name;
    const std::string& form;
    bool binary;
    const char* message;
  };
  const Case cases[] = {
      {"binary", big.s, true, "Out of memory reading the form at offset 15"},
      {"text", text, false, "Out of memory reading the form on line 3"},
  };
  for (const Case& c : cases) {
    TMemoryStream in, out;
    Fill(in, c.form);
    gLimit = gLive.load() + 512 * 1024;
    std::string message;
    try {
      if (c.binary)
        ObjectBinaryToText(&in, &out);
      else
        ObjectTextToBinary(&in, &out);
    } catch (const EReadError& e) {
      message = e.what();
    }
    gLimit = INT64_MAX;
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(out.Size(), 0) << c.name;
    EXPECT_EQ(in.Position(), 0) << c.name;
  }
}

}  // namespace
