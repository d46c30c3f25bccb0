// The compression helper: its member table, then every form as scripts call
// it through the real V8 (host byte arrays, texts, buffers).
#include "data_helpers_test_support.h"
#include "platform/data/base64.h"
#include "platform/data/gzip.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/DataHelpersWrappers.h"

namespace {

using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;

TEST(DataHelpersTables, CompressHelperTableInOrderWithoutConstructor) {
  using W = StaticWrappers::Vesko_CompressHelper_Wrap;
  constexpr auto M = MemberKind::Method;
  // All six rows are static methods, so each key has the "_static" suffix, and no constructor is
  // passed to the check.
  vesko::test::ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_CompressHelper_Wrap(),
                                 {
                                     {"ZipString_static", "ZipString", true, M, W::F_ZipString, nullptr},
                                     {"UnzipString_static", "UnzipString", true, M, W::F_UnzipString, nullptr},
                                     {"ZipBuffer_static", "ZipBuffer", true, M, W::F_ZipBuffer, nullptr},
                                     {"UnzipBuffer_static", "UnzipBuffer", true, M, W::F_UnzipBuffer, nullptr},
                                     {"Zip_static", "Zip", true, M, W::F_Zip, nullptr},
                                     {"Unzip_static", "Unzip", true, M, W::F_Unzip, nullptr},
                                 });
}

class CompressHelperScript : public vesko::test::DataHelperScript {};

// "abc" as one gzip member: header, deflate data, CRC-32, length.
constexpr const char* kAbcMember = "H4sIAAAAAAAAA0tMSgYAwkEkNQMAAAA=";

// Covers the three forms in turn: text to Base64 text, host byte array to host byte array, and
// script buffer to Base64 text.
TEST_F(CompressHelperScript, KnownMemberAndEmptyInEveryForm) {
  EXPECT_EQ(Js("return Vesko.CompressHelper.ZipString('abc')"), kAbcMember);
  EXPECT_EQ(Js(std::string("return Vesko.CompressHelper.UnzipString('") + kAbcMember + "')"), "abc");
  // The count of 23 is a 10-byte gzip header, 5 bytes of deflate data and an 8-byte trailer
  // holding the CRC-32 and the length.
  EXPECT_EQ(Js("const C = Vesko.CompressHelper; const z = C.Zip(new Engine.ByteArray([97, 98, 99]));"
               "return (z instanceof Engine.ByteArray) + ' ' + z.Count + ' ' + C.Unzip(z).ToArray().join(',')"),
            "true 23 97,98,99");
  // Empty input is a case of its own in both directions. It gives empty output, not a gzip member
  // with a header around no data, and unpacking nothing is not an error.
  EXPECT_EQ(Js("const C = Vesko.CompressHelper; return JSON.stringify([C.ZipString(''), C.UnzipString(''),"
               "C.ZipBuffer(new ArrayBuffer(0)), C.UnzipBuffer('').byteLength, C.Zip(new Engine.ByteArray()).Count,"
               "C.Unzip(new Engine.ByteArray()).Count])"),
            "[\"\",\"\",\"\",0,0,0]");
  // The text mixes a two-byte character with a surrogate pair, so a conversion that splits or
  // drops either shows up. The second half demands that the text form and the buffer form compress
  // the same bytes to the same result.
  EXPECT_EQ(Js("const C = Vesko.CompressHelper; const t = 'h\\u00e9llo \\uD83D\\uDE00 '.repeat(50);"
               "return C.UnzipString(C.ZipString(t)) === t && C.ZipBuffer(Vesko.BufferHelper.FromString(t)) ==="
               "C.ZipString(t)"),
            "true");
  // 255 and 128 do not form valid UTF-8, so these bytes would come back changed if the buffer form
  // passed them through a text.
  EXPECT_EQ(Js("const C = Vesko.CompressHelper; const b = new Uint8Array([0, 1, 255, 128]);"
               "return new Uint8Array(C.UnzipBuffer(C.ZipBuffer(b.buffer))).join(',')"),
            "0,1,255,128");
}

TEST_F(CompressHelperScript, OnlyTheFirstIntactMemberCounts) {
  // Two members one after the other: the first only.
  std::vector<uint8_t> two = engine::GzipCompress(std::vector<uint8_t>{'o', 'n', 'e'});
  const std::vector<uint8_t> second = engine::GzipCompress(std::vector<uint8_t>{'t', 'w', 'o'});
  two.insert(two.end(), second.begin(), second.end());
  // A reader that carries on through all members, as the gzip format allows, would give "onetwo"
  // here.
  EXPECT_EQ(Js("return Vesko.CompressHelper.UnzipString('" + engine::EncodeBase64(two) + "')"), "one");
  // Broken across lines, as mail and logs break Base64.
  EXPECT_EQ(Js("return Vesko.CompressHelper.UnzipString('H4sIAAAA\\r\\nAAAAA0tM\\nSgYAwkEk\\n NQMAAAA=\\n')"), "abc");

  const std::vector<uint8_t> good = engine::DecodeBase64(kAbcMember);
  std::vector<std::string> bad;
  // The last eight of the 23 bytes, indexes 15 to 22, are the CRC-32 and then the length. Flipping
  // one bit in each in turn shows that both fields are checked in full, since the deflate data
  // itself stays intact.
  for (std::size_t i = good.size() - 8; i < good.size(); ++i) {
    std::vector<uint8_t> b = good;
    b[i] ^= 0x40;
    bad.push_back(engine::EncodeBase64(b));
  }
  // Adds every proper prefix, from 1 to 22 bytes. The count starts at 1 because zero bytes are
  // valid input and unpack to nothing.
  for (std::size_t n = 1; n < good.size(); ++n)
    bad.push_back(engine::EncodeBase64(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))));
  bad.push_back("eJxLTEoGAAJNASc=");  // zlib wrapping of "abc" (78 9C)
  bad.push_back("S0xKBgA=");          // raw deflate of "abc"
  for (const std::string& b : bad) {
    SCOPED_TRACE(b);
    // Both unpacking forms must refuse every entry. Only the fact of a throw is checked, as the
    // different kinds of damage need not share a message.
    EXPECT_NE(Throws("Vesko.CompressHelper.UnzipString('" + b + "')"), "no throw");
    EXPECT_NE(Throws("Vesko.CompressHelper.UnzipBuffer('" + b + "')"), "no throw");
  }
}

TEST_F(CompressHelperScript, AbsentArgumentsAndNonBase64Fail) {
  // The calls mix absent values, values of the wrong kind and malformed Base64. A plain script
  // array or an ArrayBuffer is not converted to a host byte array for Zip, and another host object
  // is no substitute for one in Unzip. 'QQ=A' has its padding in the middle.
  for (const char* call : {"ZipString(null)", "UnzipString(undefined)", "UnzipBuffer(null)", "ZipBuffer(null)",
                           "ZipBuffer('text')", "Zip(null)", "Zip(new ArrayBuffer(3))", "Zip([1, 2])", "Unzip('abc')",
                           "Unzip(Engine.TextEncoding.UTF8)", "UnzipString('not base64!')", "UnzipBuffer('QQ=A')"}) {
    SCOPED_TRACE(call);
    EXPECT_NE(Throws(std::string("Vesko.CompressHelper.") + call), "no throw");
  }
  EXPECT_EQ(Throws("Vesko.CompressHelper.Zip(null)"), "[host] CompressHelper.Zip: the byte array is absent");
}

}  // namespace
