// Stored forms: what TSHA and TDataModule store, byte for byte, in both
// formats; every value type through both converters; loading restores state.
#include <gtest/gtest.h>

#include <memory>

#include "form_bytes.h"
#include "tsha/platform/datamodule.h"
#include "tsha/platform/filer.h"
#include "tsha/sha.h"

namespace {

using namespace tsha;
using tsha_test::BinaryToText;
using tsha_test::Contents;
using tsha_test::Fill;
using tsha_test::FormBytes;
using tsha_test::Hex;
using tsha_test::TextToBinary;

std::string Store(TComponent* c) {
  TMemoryStream m;
  m.WriteComponent(c);
  return Contents(m);
}

// The worked example of the platform's stored-form documentation.
const std::string kWorkedExample = FormBytes()
                                       .hex("54 50 46 30  04 54 53 48 41  04 53 48 41 31")
                                       .hex("03 54 61 67  02 05")
                                       .hex("08 48 61 73 68 54 79 70 65  07 05 68 74 53 48 41")
                                       .hex("00  00")
                                       .s;
const std::string kWorkedExampleText =
    "object SHA1: TSHA\n"
    "  Tag = 5\n"
    "  HashType = htSHA\n"
    "end\n";

const std::string kModuleText =
    "object Form1: TDataModule\n"
    "  Tag = 5\n"
    "  object SHA1: TSHA\n"
    "    HashType = htSHA\n"
    "    Left = 48\n"
    "    Top = 32\n"
    "  end\n"
    "  object SHA2: TSHA\n"
    "    HashType = htSHA1\n"
    "  end\n"
    "end\n";

TEST(StoredForm, WorkedExampleIsByteExactInBothFormats) {
  TSHA sha(nullptr);
  sha.SetName("SHA1");
  sha.SetTag(5);
  sha.SetHashType(htSHA);
  const std::string binary = Store(&sha);
  EXPECT_EQ(Hex(binary), Hex(kWorkedExample));
  EXPECT_EQ(BinaryToText(binary), kWorkedExampleText);
  EXPECT_EQ(Hex(TextToBinary(kWorkedExampleText)), Hex(kWorkedExample));
}

TEST(StoredForm, HashTypeIsAlwaysStoredAndZeroTagAndPositionAreNot) {
  TSHA sha(nullptr);
  sha.SetName("SHA1");
  EXPECT_EQ(BinaryToText(Store(&sha)), "object SHA1: TSHA\n  HashType = htSHA1\nend\n");
  EXPECT_EQ(Hex(Store(&sha)), Hex(FormBytes()
                                      .raw("TPF0")
                                      .str("TSHA")
                                      .str("SHA1")
                                      .prop("HashType", vaIdent)
                                      .str("htSHA1")
                                      .b(0)
                                      .b(0)
                                      .s));
  TSHA unnamed(nullptr);
  EXPECT_EQ(BinaryToText(Store(&unnamed)), "object TSHA\n  HashType = htSHA1\nend\n");
}

TEST(StoredForm, IntegersTakeTheSmallestType) {
  struct Case {
    std::int32_t tag;
    std::string bytes;
  };
  const Case cases[] = {
      {1, "02 01"},
      {-128, "02 80"},
      {127, "02 7F"},
      {128, "03 80 00"},
      {-129, "03 7F FF"},
      {32767, "03 FF 7F"},
      {32768, "04 00 80 00 00"},
      {INT32_MIN, "04 00 00 00 80"},
      {INT32_MAX, "04 FF FF FF 7F"},
  };
  for (const Case& c : cases) {
    TSHA sha(nullptr);
    sha.SetTag(c.tag);
    const std::string expected = FormBytes()
                                     .raw("TPF0")
                                     .str("TSHA")
                                     .str("")
                                     .str("Tag")
                                     .hex(c.bytes)
                                     .prop("HashType", vaIdent)
                                     .str("htSHA1")
                                     .b(0)
                                     .b(0)
                                     .s;
    EXPECT_EQ(Hex(Store(&sha)), Hex(expected)) << c.tag;
    TMemoryStream m;
    Fill(m, expected);
    std::unique_ptr<TComponent> back(m.ReadComponent(nullptr));
    EXPECT_EQ(back->Tag(), c.tag);
  }
}

TEST(StoredForm, DataModuleStoresItsComponentsAndLoadingRestoresThem) {
  TDataModule module(nullptr);
  module.SetName("Form1");
  module.SetTag(5);
  auto* sha1 = new TSHA(&module);
  sha1->SetName("SHA1");
  sha1->SetHashType(htSHA);
  sha1->SetDesignPosition(48, 32);
  auto* sha2 = new TSHA(&module);
  sha2->SetName("SHA2");
  const std::string binary = Store(&module);
  EXPECT_EQ(BinaryToText(binary), kModuleText);
  EXPECT_EQ(Hex(TextToBinary(kModuleText)), Hex(binary));

  TMemoryStream m;
  Fill(m, binary);
  std::unique_ptr<TComponent> root(m.ReadComponent(nullptr));
  EXPECT_EQ(m.Position(), m.Size());
  ASSERT_EQ(root->ClassType(), &ClassInfoTDataModule);
  EXPECT_EQ(root->Name(), "Form1");
  EXPECT_EQ(root->Tag(), 5);
  ASSERT_EQ(root->ComponentCount(), 2);
  auto* a = dynamic_cast<TSHA*>(root->Components(0));
  auto* b = dynamic_cast<TSHA*>(root->FindComponent("sha2"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->Owner(), root.get());
  EXPECT_EQ(a->Name(), "SHA1");
  EXPECT_EQ(a->HashType(), htSHA);
  EXPECT_EQ(a->DesignLeft(), 48);
  EXPECT_EQ(a->DesignTop(), 32);
  EXPECT_EQ(b->HashType(), htSHA1);
  EXPECT_EQ(b->DesignInfo(), 0);
  EXPECT_EQ(Store(root.get()), binary);

  // The same from the text form, and into an existing instance.
  TMemoryStream text;
  Fill(text, kModuleText);
  TDataModule existing(nullptr);
  EXPECT_EQ(ReadComponentText(&text, &existing), &existing);
  EXPECT_EQ(Store(&existing), binary);
}

TEST(StoredForm, LoadedShaHashesWithTheFips180Schedule) {
  TMemoryStream m;
  Fill(m, kWorkedExample);
  std::unique_ptr<TComponent> c(m.ReadComponent(nullptr));
  auto* sha = dynamic_cast<TSHA*>(c.get());
  ASSERT_NE(sha, nullptr);
  sha->Init();
  sha->HashString("abc");
  sha->Finish();
  EXPECT_EQ(sha->GetHashString(), "0164B8A914CD2A5E74C4F7FF082C4D97F1EDF880");  // FIPS 180
}

TEST(StoredForm, PlatformDataModuleDesignPropertiesLoad) {
  const std::string text =
      "object DataModule1: TDataModule\n"
      "  OldCreateOrder = True\n"
      "  Left = 200\n"
      "  Top = 108\n"
      "  Height = 150\n"
      "  Width = 215\n"
      "end\n";
  TMemoryStream m;
  Fill(m, TextToBinary(text));
  std::unique_ptr<TComponent> c(m.ReadComponent(nullptr));
  auto* module = dynamic_cast<TDataModule*>(c.get());
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->OldCreateOrder());
  EXPECT_EQ(module->DesignHeight, 150);
  EXPECT_EQ(module->DesignWidth, 215);
  EXPECT_EQ(BinaryToText(Store(module)), text);
}

// Every value type of the format, with prefixes, nesting and long strings.
std::string EveryValueType() {
  FormBytes f;
  f.raw("TPF0").str("TDataModule").str("Form1");
  f.prop("I8", vaInt8).b(-5);
  f.prop("I16", vaInt16).le(300, 2);
  f.prop("I32", vaInt32).le(static_cast<std::uint32_t>(-70000), 4);
  f.prop("I64", vaInt64).le(5000000000ULL, 8);
  f.prop("Ext", vaExtended).hex("00 00 00 00 00 00 00 C0 FF 3F");
  f.prop("Sgl", vaSingle).hex("00 00 80 3E");            // 0.25
  f.prop("Cur", vaCurrency).le(15000, 8);                // 1.5
  f.prop("Dat", vaDate).hex("00 00 00 00 D0 D5 E1 40");  // 36526.5
  f.prop("Str", vaString).str("It's\ttab");
  f.prop("Long", vaLString).le(300, 4).raw(std::string(300, 'x'));
  f.prop("Wide", vaWString).le(6, 4).raw(std::string("E\0u\0r\0o\0 \0\xAC\x20", 12));
  f.prop("Font.Name", vaString).str("Arial");
  f.prop("Ident", vaIdent).str("DataModule2.Source");
  f.prop("Yes", vaTrue).prop("No", vaFalse).prop("Nothing", vaNil).prop("Unset", vaNull);
  f.prop("Style", vaSet).str("fsBold").str("fsItalic").b(0);
  f.prop("NoStyle", vaSet).b(0);
  f.prop("Bits", vaSet).str("0").str("7").b(0);
  f.prop("Strings", vaList).b(vaInt8).b(1).b(vaString).str("two");
  f.b(vaList).b(vaInt8).b(3).b(0).b(0);
  f.prop("Data", vaBinary).le(40, 4);
  for (int i = 0; i < 40; ++i) f.b(i);
  f.prop("Small", vaBinary).le(2, 4).hex("AB CD");
  f.prop("Items", vaCollection);
  f.b(vaList).prop("Caption", vaString).str("a").b(0);
  f.b(vaInt8).b(3).b(vaList).b(0);
  f.b(0);
  f.b(0);                                                        // end of properties
  f.b(0xF3).b(vaInt8).b(2).str("TSHA").str("Child1").b(0).b(0);  // inherited, position 2
  f.b(0xF4).str("TSHA").str("Child2").b(0).b(0);                 // inline
  f.str("TSHA").str("").prop("HashType", vaIdent).str("htSHA").b(0).b(0);
  f.b(0);
  return f.s;
}

const std::string kEveryValueTypeText =
    "object Form1: TDataModule\n"
    "  I8 = -5\n"
    "  I16 = 300\n"
    "  I32 = -70000\n"
    "  I64 = 5000000000\n"
    "  Ext = 1.5\n"
    "  Sgl = 0.25s\n"
    "  Cur = 15000c\n"
    "  Dat = 36526.5d\n"
    "  Str = 'It''s'#9'tab'\n"
    "  Long = \n"
    "    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\n"
    "    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\n"
    "    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\n"
    "    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\n"
    "    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'\n"
    "  Wide = 'Euro '#8364\n"
    "  Font.Name = 'Arial'\n"
    "  Ident = DataModule2.Source\n"
    "  Yes = True\n"
    "  No = False\n"
    "  Nothing = nil\n"
    "  Unset = Null\n"
    "  Style = [fsBold, fsItalic]\n"
    "  NoStyle = []\n"
    "  Bits = [0, 7]\n"
    "  Strings = (\n"
    "    1\n"
    "    'two'\n"
    "    (\n"
    "      3))\n"
    "  Data = {\n"
    "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
    "    2021222324252627}\n"
    "  Small = {ABCD}\n"
    "  Items = <\n"
    "    item\n"
    "      Caption = 'a'\n"
    "    end\n"
    "    item [3]\n"
    "    end>\n"
    "  inherited Child1: TSHA [2]\n"
    "  end\n"
    "  inline Child2: TSHA\n"
    "  end\n"
    "  object TSHA\n"
    "    HashType = htSHA\n"
    "  end\n"
    "end\n";

TEST(FormConversion, EveryValueTypeRoundTripsByteForByte) {
  const std::string binary = EveryValueType();
  const std::string text = BinaryToText(binary);
  EXPECT_EQ(text, kEveryValueTypeText);
  EXPECT_EQ(Hex(TextToBinary(text)), Hex(binary));
}

TEST(FormConversion, TextReaderTakesThePlatformsVariations) {
  // Keywords in any case, CRLF, strings joined with + and #$hex codes,
  // integers in hexadecimal.
  const std::string text =
      "OBJECT SHA1: TSHA\r\n"
      "  Tag = $05\r\n"
      "  HashType = htSHA\r\n"
      "END\r\n";
  EXPECT_EQ(Hex(TextToBinary(text)), Hex(kWorkedExample));
  const std::string joined = "object X: T\n  S = 'It' +\n  '''s'#$09 + 'tab'\nend";
  EXPECT_EQ(
      TextToBinary(joined),
      FormBytes().raw("TPF0").str("T").str("X").prop("S", vaString).str("It's\ttab").b(0).b(0).s);
}

TEST(FormConversion, StringsChooseTheirTypeByLengthAndCharacters) {
  const auto valueOf = [](const std::string& literal) {
    const std::string b = TextToBinary("object X: T\n  S = " + literal + "\nend\n");
    return b.substr(4 + 2 + 2 + 2, b.size() - 12);  // after the name "S", before the ends
  };
  EXPECT_EQ(Hex(valueOf("''")), Hex(FormBytes().b(vaString).b(0).s));
  EXPECT_EQ(Hex(valueOf("'a'#233")), Hex(FormBytes().b(vaString).str("a\xE9").s));
  EXPECT_EQ(Hex(valueOf("#8364")), Hex(FormBytes().b(vaWString).le(1, 4).hex("AC 20").s));
  const std::string long256(256, 'y');
  EXPECT_EQ(valueOf("'" + long256 + "'"), FormBytes().b(vaLString).le(256, 4).raw(long256).s);
  // A UTF-8 string reads back as the wide string of its characters.
  const std::string utf8 = FormBytes()
                               .raw("TPF0")
                               .str("T")
                               .str("X")
                               .prop("S", vaUTF8String)
                               .le(5, 4)
                               .hex("C3 A9 E2 82 AC")
                               .b(0)
                               .b(0)
                               .s;
  EXPECT_EQ(BinaryToText(utf8), "object X: T\n  S = #233#8364\nend\n");
}

TEST(FormConversion, ExtendedFloatsConvertExactly) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  // Bytes computed with exact rational arithmetic, rounded to nearest.
  const Case cases[] = {
      {"00 00 00 00 00 00 00 C0 FF 3F", "1.5"},
      {"CD CC CC CC CC CC CC CC FB 3F", "0.1"},
      {"00 00 62 AC C5 EB 78 AD 41 40", "1E20"},
      {"23 84 47 1B 47 AC C5 A7 EE 3F", "1E-5"},
      {"2C 65 19 E2 58 17 B7 D1 F1 3F", "0.0001"},
      {"00 00 00 00 00 80 AE 8E 0E 40", "36526.5"},
      // Past 15 digits, as many as it takes to read back the same value.
      {"00 A7 79 18 D3 A5 4D DB 37 40", "1.23456789012345678E17"},
      {"AB AA AA AA AA AA AA AA FD 3F", "0.33333333333333333334"},
  };
  const auto form = [](const std::string& value) {
    return FormBytes().raw("TPF0").str("T").str("").str("F").raw(value).b(0).b(0).s;
  };
  for (const Case& c : cases) {
    const std::string binary = form(FormBytes().b(vaExtended).hex(c.bytes).s);
    const std::string text = BinaryToText(binary);
    EXPECT_EQ(text, std::string("object T\n  F = ") + c.text + "\nend\n") << c.bytes;
    EXPECT_EQ(Hex(TextToBinary(text)), Hex(binary)) << c.text;
  }
  // The smallest denormal survives the trip too.
  const std::string tiny = form(FormBytes().b(vaExtended).hex("01 00 00 00 00 00 00 00 00 00").s);
  EXPECT_EQ(Hex(TextToBinary(BinaryToText(tiny))), Hex(tiny));
  // Infinity has no text form: refused rather than written as something else.
  const std::string inf = form(FormBytes().b(vaExtended).hex("00 00 00 00 00 00 00 80 FF 7F").s);
  EXPECT_THROW(BinaryToText(inf), EReadError);
}

TEST(FormConversion, FloatsKeepTheirTypeAndValue) {
  struct Case {
    TValueType type;
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {vaExtended, "00 00 00 00 00 00 00 80 00 40", "2.0"},
      {vaExtended, "00 00 00 00 00 00 00 80 00 C0", "-2.0"},
      {vaExtended, "00 00 00 00 00 00 00 C8 05 40", "100.0"},
      {vaExtended, "00 00 00 00 00 00 00 00 00 00", "0.0"},
      {vaExtended, "00 00 00 00 00 00 00 00 00 80", "-0.0"},
      {vaExtended, "00 00 00 00 00 00 00 80 FE 7F", "5.9486574767861588254E4931"},
      {vaExtended, "01 00 00 00 00 00 00 00 00 00", "3.64519953188247E-4951"},
      {vaExtended, "FF FF FF FF FF FF FF FF FE 7F", "1.189731495357231765E4932"},
      {vaSingle, "00 00 00 40", "2s"},
      {vaSingle, "00 00 00 80", "-0s"},
      {vaSingle, "CD CC CC 3D", "0.100000001490116s"},
      {vaSingle, "01 00 00 00", "1.40129846432482E-45s"},
      {vaDate, "00 00 00 00 00 00 00 40", "2d"},
      {vaDate, "00 00 00 00 00 00 00 80", "-0d"},
      {vaDate, "9A 99 99 99 99 99 B9 3F", "0.1d"},
      {vaDate, "01 00 00 00 00 00 00 00", "4.94065645841247E-324d"},
      {vaCurrency, "20 4E 00 00 00 00 00 00", "20000c"},
      {vaCurrency, "68 C5 FF FF FF FF FF FF", "-15000c"},
  };
  const auto form = [](const std::string& value) {
    return FormBytes().raw("TPF0").str("T").str("").str("F").raw(value).b(0).b(0).s;
  };
  for (const Case& c : cases) {
    const std::string binary = form(FormBytes().b(c.type).hex(c.bytes).s);
    const std::string text = std::string("object T\n  F = ") + c.text + "\nend\n";
    EXPECT_EQ(BinaryToText(binary), text) << c.bytes;
    EXPECT_EQ(Hex(TextToBinary(text)), Hex(binary)) << c.text;
  }
  // Text the writer would not choose settles on what it does write.
  const std::string shortest = "object T\n  F = 2.0\nend\n";
  EXPECT_EQ(BinaryToText(TextToBinary("object T\n  F = 2.000E0\nend\n")), shortest);
  // An x87 refuses unnormals and pseudo-denormals; no text stands for them.
  for (const char* bytes : {"00 00 00 00 00 00 00 40 00 40", "00 00 00 00 00 00 00 80 00 00"})
    EXPECT_THROW(BinaryToText(form(FormBytes().b(vaExtended).hex(bytes).s)), EReadError) << bytes;
}

TEST(FormConversion, ConvertersReadOneFormAndLeaveTheRest) {
  TMemoryStream in, out;
  Fill(in, kWorkedExample + "trailing");
  ObjectBinaryToText(&in, &out);
  EXPECT_EQ(in.Position(), static_cast<std::int64_t>(kWorkedExample.size()));
  Fill(in, kWorkedExampleText + "object");
  out.Clear();
  ObjectTextToBinary(&in, &out);
  EXPECT_EQ(in.Position(), static_cast<std::int64_t>(kWorkedExampleText.size() - 1));
}

}  // namespace
