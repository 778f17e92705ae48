// Hostile stored forms: each is refused with the right exception, a message
// that says where and what was expected, and nothing left constructed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "form_bytes.h"
#include "tsha/platform/datamodule.h"
#include "tsha/platform/filer.h"
#include "tsha/sha.h"

namespace {

using namespace tsha;
using tsha_test::Contents;
using tsha_test::Fill;
using tsha_test::FormBytes;

// Counts live instances, so a failed load can be seen to leave none behind.
int gLive = 0;
struct TCounted : TComponent {
  explicit TCounted(TComponent* AOwner) : TComponent(AOwner) { ++gLive; }
  ~TCounted() override { --gLive; }
};
const TClassInfo kCountedInfo = {
    .ClassName = "TCounted",
    .Type = &typeid(TCounted),
    .Parent = &ClassInfoTComponent,
    .Properties = {},
    .DefinedProperties = {},
    .Create = [](TComponent* AOwner) -> TComponent* { return new TCounted(AOwner); },
    .StoresOwnedComponents = true,
};
const TTypeInfoRegistrar kCountedRegistrar{&kCountedInfo};

enum class Kind { Read, ClassNotFound };

struct BinaryCase {
  const char* name;
  std::string bytes;
  Kind kind;
  const char* fragment;
  bool conversionAccepts;  // well-formed, only wrong for the classes
};

FormBytes Head(const std::string& cls = "TSHA", const std::string& name = "SHA1") {
  return FormBytes().raw("TPF0").str(cls).str(name);
}

std::string Nested(int depth) {
  FormBytes f = FormBytes().raw("TPF0");
  for (int i = 0; i < depth; ++i) f.str("TCounted").str("").b(0);
  for (int i = 0; i < depth; ++i) f.b(0);
  return f.s;
}

std::string NestedLists(int depth) {
  FormBytes f = Head();
  f.str("L");
  for (int i = 0; i < depth; ++i) f.b(vaList);
  for (int i = 0; i < depth; ++i) f.b(0);
  return f.b(0).b(0).s;
}

std::vector<BinaryCase> BinaryCases() {
  const std::string good = Head().prop("Tag", vaInt8).b(5).b(0).b(0).s;
  return {
      {"empty", "", Kind::Read, "Unexpected end of form at offset 0: expected the signature TPF0",
       false},
      {"short signature", "TPF", Kind::Read, "expected the signature TPF0", false},
      {"wrong signature", "TPF1" + good.substr(4), Kind::Read,
       "Invalid stream format at offset 0: expected the signature TPF0", false},
      {"truncated in a value", good.substr(0, good.size() - 3), Kind::Read,
       "Unexpected end of form at offset 19: expected an Int8 value", false},
      {"truncated after the properties", good.substr(0, good.size() - 1), Kind::Read,
       "Unexpected end of form at offset 21: expected a child object", false},
      {"unknown value type", Head().str("Tag").b(0x2A).b(0).b(0).s, Kind::Read,
       "at offset 18: unknown value type 0x2A; expected a value type 0x00 to 0x14", false},
      {"long string longer than data",
       Head().prop("S", vaLString).le(1000, 4).raw("abc").b(0).b(0).s, Kind::Read,
       "at offset 17: a long string of 1000 bytes, but only 5 bytes remain", false},
      {"negative length", Head().prop("S", vaBinary).le(0xFFFFFFFF, 4).b(0).b(0).s, Kind::Read,
       "at offset 17: negative length -1 of binary data", false},
      {"short string longer than data", Head().prop("S", vaString).b(200).raw("ab").s, Kind::Read,
       "at offset 17: a string of 200 bytes, but only 2 bytes remain", false},
      {"wide string longer than data", Head().prop("S", vaWString).le(0x40000000, 4).b(0).s,
       Kind::Read, "a wide string of 2147483648 bytes", false},
      {"nested components", Nested(150), Kind::Read, "nesting deeper than 100 levels", false},
      {"nested lists", NestedLists(150), Kind::Read, "nesting deeper than 100 levels", false},
      {"unknown prefix flag", FormBytes().raw("TPF0").b(0xF8).str("TSHA").str("").b(0).b(0).s,
       Kind::Read, "at offset 4: unknown prefix flags 0x08", false},
      {"collection item without its list",
       Head().prop("C", vaCollection).b(vaInt8).b(1).b(vaString).s, Kind::Read,
       "expected the start of a collection item (0x01), found 0x06", false},
      {"class name not an identifier", Head("T SHA").b(0).b(0).s, Kind::Read,
       "at offset 4: expected a class name, found 'T SHA'", false},
      {"unknown class", Head("TFoo").b(0).b(0).s, Kind::ClassNotFound,
       "Class TFoo not found at offset 4", true},
      {"unknown child class", Head("TDataModule", "M").b(0).str("TBar").str("B").b(0).b(0).b(0).s,
       Kind::ClassNotFound, "Class TBar not found at offset 19", true},
      {"unknown property", Head().prop("Colour", vaInt8).b(1).b(0).b(0).s, Kind::Read,
       "Error reading SHA1.Colour at offset 14: property Colour does not exist in TSHA", true},
      {"string for an integer", Head().prop("Tag", vaString).str("five").b(0).b(0).s, Kind::Read,
       "Error reading SHA1.Tag at offset 14: Invalid property value; expected an integer from "
       "-2147483648 to 2147483647, found String 'five'",
       true},
      {"integer for the hash type", Head().prop("HashType", vaInt8).b(1).b(0).b(0).s, Kind::Read,
       "Error reading SHA1.HashType at offset 14: Invalid property value; expected an identifier "
       "of THashType (htSHA1, htSHA), found Int8 1",
       true},
      {"not a THashType", Head().prop("HashType", vaIdent).str("htMD5").b(0).b(0).s, Kind::Read,
       "expected an identifier of THashType (htSHA1, htSHA), found Ident htMD5", true},
      {"Int64 tag", Head().prop("Tag", vaInt64).le(1, 8).b(0).b(0).s, Kind::Read, "found Int64 1",
       true},
      {"position out of range", Head().prop("Left", vaInt32).le(70000, 4).b(0).b(0).s, Kind::Read,
       "expected an integer from 0 to 65535, found Int32 70000", true},
      {"duplicate names",
       Head("TDataModule", "M")
           .b(0)
           .str("TSHA")
           .str("A")
           .b(0)
           .b(0)
           .str("TSHA")
           .str("a")
           .b(0)
           .b(0)
           .b(0)
           .s,
       Kind::Read, "A component named a already exists at offset 28", true},
      {"inherited child without ancestor",
       Head("TDataModule", "M").b(0).b(0xF1).str("TSHA").str("A").b(0).b(0).b(0).s, Kind::Read,
       "Ancestor for 'A' not found at offset 19", true},
      {"bad component name", Head("TSHA", "1st").b(0).b(0).s, Kind::Read,
       "at offset 9: expected a component name, found '1st'", false},
  };
}

void ExpectThrows(const std::function<void()>& f, Kind kind, const std::string& fragment,
                  const std::string& label) {
  try {
    f();
    ADD_FAILURE() << label << ": nothing raised";
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(kind, Kind::ClassNotFound) << label << ": " << e.what();
    EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << label << ": " << e.what();
  } catch (const EReadError& e) {
    EXPECT_EQ(kind, Kind::Read) << label << ": " << e.what();
    EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << label << ": " << e.what();
  }
}

TEST(MalformedForm, BinaryFormsAreRefusedSayingWhereAndWhat) {
  for (const BinaryCase& c : BinaryCases()) {
    TMemoryStream in;
    Fill(in, c.bytes);
    ExpectThrows([&] { delete in.ReadComponent(nullptr); }, c.kind, c.fragment, c.name);
    EXPECT_EQ(in.Position(), 0) << c.name;
    EXPECT_EQ(gLive, 0) << c.name;

    TMemoryStream text;
    Fill(in, c.bytes);
    if (c.conversionAccepts) {
      EXPECT_NO_THROW(ObjectBinaryToText(&in, &text)) << c.name;
    } else {
      ExpectThrows([&] { ObjectBinaryToText(&in, &text); }, c.kind, c.fragment, c.name);
      EXPECT_EQ(text.Size(), 0) << c.name;
    }
  }
}

struct TextCase {
  const char* name;
  std::string text;
  Kind kind;
  const char* fragment;
  bool conversionAccepts;
};

std::vector<TextCase> TextCases() {
  std::string deep;
  for (int i = 0; i < 150; ++i) deep += "object TCounted\n";
  for (int i = 0; i < 150; ++i) deep += "end\n";
  std::string dotted = "b";  // 261 bytes in 2-byte steps
  for (int i = 0; i < 130; ++i) dotted += ".b";
  return {
      {"empty", "", Kind::Read,
       "on line 1: expected 'object', 'inherited' or 'inline', found the end of the text", false},
      {"not an object", "thing X: TSHA\nend\n", Kind::Read,
       "on line 1: expected 'object', 'inherited' or 'inline', found 'thing'", false},
      {"missing equals", "object X: TSHA\n  Tag 5\nend\n", Kind::Read,
       "on line 2: expected '=', found the number 5", false},
      {"CR line ends", "object X: TSHA\r  Tag = 1\r\r  Tag 5\rend\r", Kind::Read,
       "on line 4: expected '=', found the number 5", false},
      {"mixed line ends", "object X: TSHA\r\n  Tag = 1\r\r\n  Tag 5\nend\n", Kind::Read,
       "on line 4: expected '=', found the number 5", false},
      {"unterminated string", "object X: TSHA\n  S = 'abc\nend\n", Kind::Read,
       "on line 2: unterminated string", false},
      {"character past 65535", "object X: TSHA\n  S = #70000\nend\n", Kind::Read,
       "on line 2: character code past 65535", false},
      {"odd binary", "object X: TSHA\n  B = {\n    ABC}\nend\n", Kind::Read,
       "on line 3: invalid binary value: an odd number of hexadecimal digits", false},
      {"missing end", "object X: TSHA\n  Tag = 5\n", Kind::Read,
       "expected a property, an object or 'end', found the end of the text", false},
      {"name past 255 bytes",
       "object X: TSHA\n  Tag = 1\n  A." + std::string(300, 'a') + " = 1\nend\n", Kind::Read,
       "on line 3: a name of 300 bytes, longer than 255", false},
      {"dotted identifier past 255 bytes", "object X: TSHA\n  A =\n    " + dotted + "\nend\n",
       Kind::Read, "on line 3: a name of 261 bytes, longer than 255", false},
      {"integer too large", "object X: TSHA\n  Tag = 99999999999999999999\nend\n", Kind::Read,
       "on line 2: integer out of range", false},
      {"nesting", deep, Kind::Read, "on line 101: nesting deeper than 100 levels", false},
      {"bad value", "object X: TSHA\n  Tag = =\nend\n", Kind::Read,
       "on line 2: expected a property value, found '='", false},
      {"unknown class", "object X: TFoo\nend\n", Kind::ClassNotFound,
       "Class TFoo not found on line 1", true},
      {"not a THashType", "object X: TSHA\n  Tag = 1\n  HashType = htMD5\nend\n", Kind::Read,
       "Error reading X.HashType on line 3: Invalid property value; expected an identifier of "
       "THashType (htSHA1, htSHA), found Ident htMD5",
       true},
      {"bad child late in the form",
       "object M: TCounted\n  object A: TCounted\n  end\n  object B: TCounted\n    Tag = 'x'\n  "
       "end\nend\n",
       Kind::Read, "Error reading B.Tag on line 5", true},
  };
}

TEST(MalformedForm, TextFormsAreRefusedSayingWhichLine) {
  for (const TextCase& c : TextCases()) {
    TMemoryStream in;
    Fill(in, c.text);
    ExpectThrows([&] { delete ReadComponentText(&in, nullptr); }, c.kind, c.fragment, c.name);
    EXPECT_EQ(gLive, 0) << c.name;

    TMemoryStream binary;
    Fill(in, c.text);
    if (c.conversionAccepts) {
      EXPECT_NO_THROW(ObjectTextToBinary(&in, &binary)) << c.name;
    } else {
      ExpectThrows([&] { ObjectTextToBinary(&in, &binary); }, c.kind, c.fragment, c.name);
      EXPECT_EQ(binary.Size(), 0) << c.name;
    }
  }
}

TEST(MalformedForm, FailedLoadIntoAnExistingRootChangesNothing) {
  TDataModule module(nullptr);
  module.SetName("Keep");
  module.SetTag(7);
  const std::string text =
      "object M: TDataModule\n  Tag = 9\n  object A: TCounted\n  end\n  object B: TSHA\n"
      "    HashType = htMD5\n  end\nend\n";
  TMemoryStream in;
  Fill(in, text);
  EXPECT_THROW(ReadComponentText(&in, &module), EReadError);
  EXPECT_EQ(module.Name(), "Keep");
  EXPECT_EQ(module.Tag(), 7);
  EXPECT_EQ(module.ComponentCount(), 0);
  EXPECT_EQ(gLive, 0);

  // A name taken by a component the root already owns.
  TSHA* existing = new TSHA(&module);
  existing->SetName("A");
  Fill(in, "object M: TDataModule\n  object A: TSHA\n  end\nend\n");
  try {
    ReadComponentText(&in, &module);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "A component named A already exists on line 2");
  }
  EXPECT_EQ(module.ComponentCount(), 1);
}

}  // namespace
