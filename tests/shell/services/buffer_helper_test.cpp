// The byte-buffer helper: its member table, then its conversions as scripts
// call them through the real V8, and the bit patterns on the host arrays.
#include <cmath>
#include <cstring>

#include "data_helpers_test_support.h"
#include "platform/script/binding_assets.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/DataHelpersWrappers.h"

namespace {

using engine::script::MemberKind;
using engine::script::ScriptByteBuffer;
using StaticWrappers::ScriptBindingRegistry;
using vesko::BufferHelper;

TEST(DataHelpersTables, BufferHelperTableInOrderWithoutConstructor) {
  using W = StaticWrappers::Vesko_BufferHelper_Wrap;
  constexpr auto M = MemberKind::Method;
  // No constructor is passed along with the table, as this helper has static methods only. A
  // script that tries to create one gets a binding error, which a later test checks.
  vesko::test::ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_BufferHelper_Wrap(),
                                 {
                                     {"FromString_static", "FromString", true, M, W::F_FromString, nullptr},
                                     {"ToString_static", "ToString", true, M, W::F_ToString, nullptr},
                                     {"ToFloat32Arr_static", "ToFloat32Arr", true, M, W::F_ToFloat32Arr, nullptr},
                                     {"ToInt32Arr_static", "ToInt32Arr", true, M, W::F_ToInt32Arr, nullptr},
                                     {"ToVector2Arr_static", "ToVector2Arr", true, M, W::F_ToVector2Arr, nullptr},
                                     {"ToVector3Arr_static", "ToVector3Arr", true, M, W::F_ToVector3Arr, nullptr},
                                     {"ToBase64_static", "ToBase64", true, M, W::F_ToBase64, nullptr},
                                     {"FromBase64_static", "FromBase64", true, M, W::F_FromBase64, nullptr},
                                     {"FromZip_static", "FromZip", true, M, W::F_FromZip, nullptr},
                                     {"ToZip_static", "ToZip", true, M, W::F_ToZip, nullptr},
                                     {"Texture2Png_static", "Texture2Png", true, M, W::F_Texture2Png, nullptr},
                                     {"Texture2Jpg_static", "Texture2Jpg", true, M, W::F_Texture2Jpg, nullptr},
                                 });
}

TEST(BufferHelper, ArraysKeepEveryBitPatternLittleEndian) {
  // A signalling NaN with payload, negative zero, infinity, the smallest subnormal.
  const uint32_t patterns[] = {0x7F800001u, 0xFFC12345u, 0x80000000u, 0x7F800000u, 0x00000001u, 0x3F800000u};
  ScriptByteBuffer b;
  // Writes the lowest byte first, so 0x3F800000, the float 1.0, becomes 00 00 80 3F.
  for (uint32_t p : patterns)
    for (int shift = 0; shift < 32; shift += 8) b.bytes.push_back(static_cast<uint8_t>(p >> shift));
  // This makes 25 bytes: six whole elements and one byte that belongs to none.
  b.bytes.push_back(0xAA);  // a partial element, ignored
  const auto floats = BufferHelper::ToFloat32Arr(b);
  const auto ints = BufferHelper::ToInt32Arr(b);
  ASSERT_EQ(floats->size(), std::size(patterns));
  ASSERT_EQ(ints->size(), std::size(patterns));
  for (std::size_t i = 0; i < std::size(patterns); ++i) {
    uint32_t bits;
    // Compares bits and not values, since NaN is unequal to itself and negative zero equals zero.
    // A conversion that does float arithmetic could also quieten the signalling NaN unnoticed.
    std::memcpy(&bits, &(*floats)[i], sizeof bits);
    EXPECT_EQ(bits, patterns[i]) << i;
    EXPECT_EQ(static_cast<uint32_t>((*ints)[i]), patterns[i]) << i;
  }
  const auto v2 = BufferHelper::ToVector2Arr(b);
  const auto v3 = BufferHelper::ToVector3Arr(b);
  // The 25 bytes hold 25 / 8 = 3 pairs and 25 / 12 = 2 triples, rounded down.
  ASSERT_EQ(v2->size(), 3u);
  ASSERT_EQ(v3->size(), 2u);
  // Pair 1 starts at pattern 2, and triple 1 at pattern 3, so its x is infinity and its z is
  // pattern 5, which is 1.0.
  EXPECT_TRUE(std::signbit((*v2)[1].x));  // negative zero at element 2
  EXPECT_EQ((*v2)[1].y, INFINITY);
  EXPECT_EQ((*v3)[1].z, 1.0f);
  EXPECT_EQ((*v3)[1].x, INFINITY);
}

// Gives the tests below a suite name of their own; the script helpers come from the base class.
class BufferHelperScript : public vesko::test::DataHelperScript {};

TEST_F(BufferHelperScript, ArrayLengthsAreWholeQuotients) {
  // A length in bytes and the element counts expected from it. Integers share the floats column,
  // because both take four bytes.
  struct Case {
    int bytes;
    int floats;
    int vec2;
    int vec3;
  };
  // The lengths lie just below or on a boundary. For 23 bytes, 23 / 4 = 5, 23 / 8 = 2 and 23 / 12
  // = 1; one byte more completes an element in each array.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{3, 0, 0, 0}, Case{7, 1, 0, 0}, Case{15, 3, 1, 1}, Case{23, 5, 2, 1},
                        Case{24, 6, 3, 2}}) {
    SCOPED_TRACE(c.bytes);
    const std::string buf = "new ArrayBuffer(" + std::to_string(c.bytes) + ")";
    EXPECT_EQ(Js("const B = Vesko.BufferHelper; const b = " + buf +
                 "; return [B.ToFloat32Arr(b).Count, B.ToInt32Arr(b).Count, B.ToVector2Arr(b).Count,"
                 "B.ToVector3Arr(b).Count].join(',')"),
              std::to_string(c.floats) + "," + std::to_string(c.floats) + "," + std::to_string(c.vec2) + "," +
                  std::to_string(c.vec3));
  }
}

TEST_F(BufferHelperScript, ArraysReadNumbersAndVectorsAsHostLists) {
  // The first four bytes are 1.0 and the three after them are dropped. The result is a host list
  // with Count and an index, so array methods such as map cannot be expected on it.
  EXPECT_EQ(Js("const a = Vesko.BufferHelper.ToFloat32Arr(new Uint8Array([0, 0, 0x80, 0x3F, 1, 2, 3]).buffer);"
               "return a.Count + ' ' + a[0] + ' ' + Array.isArray(a) + ' ' + (a instanceof Float32Array)"),
            "1 1 false false");
  // Four bytes of 255 read as -1, so the integers are signed.
  EXPECT_EQ(Js("const a = Vesko.BufferHelper.ToInt32Arr(new Uint8Array([255, 255, 255, 255, 1, 0, 0, 0]).buffer);"
               "return a[0] + ',' + a[1]"),
            "-1,1");
  EXPECT_EQ(Js("const f = new Float32Array([NaN, Infinity, -Infinity, 0.5]);"
               "const a = Vesko.BufferHelper.ToFloat32Arr(f.buffer);"
               "return [Number.isNaN(a[0]), a[1], a[2], a[3]].join(',')"),
            "true,Infinity,-Infinity,0.5");
  // The second call passes the Float32Array itself instead of its buffer, and both forms are
  // accepted. The six numbers form pairs ending in (5, 6) and triples ending in (4, 5, 6).
  EXPECT_EQ(Js("const f = new Float32Array([1, 2, 3, 4, 5, 6]); const B = Vesko.BufferHelper;"
               "const v2 = B.ToVector2Arr(f.buffer); const v3 = B.ToVector3Arr(f);"
               "return [v2[2].x, v2[2].y, v3[1].x, v3[1].y, v3[1].z].join(',')"),
            "5,6,4,5,6");
}

TEST_F(BufferHelperScript, TextsAreUtf8BothWays) {
  EXPECT_EQ(Js("return Vesko.BufferHelper.FromString('').byteLength"), "0");
  // JSON.stringify tells an empty string from null or undefined, which a plain comparison of
  // printed text might not.
  EXPECT_EQ(Js("return JSON.stringify(Vesko.BufferHelper.ToString(new ArrayBuffer(0)))"), "\"\"");
  // The text is one character each of one, two and four bytes: 65, then 195 169, then 240 159 152
  // 128. The lone surrogate at the end has no UTF-8 form and becomes the replacement character,
  // 239 191 189.
  EXPECT_EQ(Js("return new Uint8Array(Vesko.BufferHelper.FromString('A\\u00e9\\uD83D\\uDE00\\uD800')).join(',')"),
            "65,195,169,240,159,152,128,239,191,189");
  // The input bytes, and the UTF-16 units of the decoded text in hexadecimal.
  struct Case {
    const char* bytes;
    const char* codes;
  };
  // Bad input never throws but turns into U+FFFD. An encoded surrogate gives one for each of its
  // three bytes, while a four-byte character cut short gives a single one. The complete character
  // decodes to a surrogate pair.
  const Case cases[] = {
      {"0xEF, 0xBB, 0xBF, 0x41", "feff,41"},  // the mark stays, as a character
      {"0xC3, 0x28", "fffd,28"},
      {"0xED, 0xA0, 0x80", "fffd,fffd,fffd"},
      {"0xF0, 0x9F, 0x98", "fffd"},
      {"0xF0, 0x9F, 0x98, 0x80", "d83d,de00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Goes by index and charCodeAt to list single units. Iterating over the string itself would
    // join a surrogate pair into one character.
    EXPECT_EQ(Js(std::string("const s = Vesko.BufferHelper.ToString(new Uint8Array([") + c.bytes +
                 "]).buffer); return Array.from({length: s.length}, (_, i) => s.charCodeAt(i).toString(16)).join(',')"),
              c.codes);
  }
}

TEST_F(BufferHelperScript, Base64IsStrictApartFromWhiteSpace) {
  EXPECT_EQ(Js("return JSON.stringify(Vesko.BufferHelper.ToBase64(new ArrayBuffer(0)))"), "\"\"");
  EXPECT_EQ(Js("return Vesko.BufferHelper.FromBase64('').byteLength"), "0");
  // 1, 2, 3 become AQID. The bytes 251, 255 were chosen to bring out '+', '/' and one padding
  // sign, which shows the standard alphabet and not the URL one.
  EXPECT_EQ(Js("return Vesko.BufferHelper.ToBase64(new Uint8Array([1, 2, 3, 251, 255]))"), "AQID+/8=");
  // Without its spaces, line break and tab the text is QUJDQUI=, which is ABC followed by AB.
  EXPECT_EQ(Js("return new Uint8Array(Vesko.BufferHelper.FromBase64(' QUJD\\r\\nQU\\tI= ')).join(',')"),
            "65,66,67,65,66");
  // In order: data after the padding, padding alone, a sign from the URL alphabet, a length that
  // is not a multiple of four, and two padded groups joined together.
  for (const char* bad : {"QQ=A", "====", "QUJD-QUJD", "QUJ", "QQ==QQ=="}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(Throws(std::string("Vesko.BufferHelper.FromBase64('") + bad + "')"), "no throw");
  }
}

TEST_F(BufferHelperScript, ZipRoundTripsAndEmptyStaysEmpty) {
  // Empty input gives empty output in both directions, so no bare header is written for it and
  // none is demanded when reading.
  EXPECT_EQ(Js("const B = Vesko.BufferHelper; return B.ToZip(new ArrayBuffer(0)).byteLength + ' ' +"
               "B.FromZip(new ArrayBuffer(0)).byteLength"),
            "0 0");
  // The format is gzip, marked by 1f 8b. Its header and trailer take 18 bytes and the packed "abc"
  // takes 5, which makes 23.
  EXPECT_EQ(Js("const B = Vesko.BufferHelper; const z = new Uint8Array(B.ToZip(B.FromString('abc')));"
               "return z.length + ' ' + z[0].toString(16) + z[1].toString(16) + ' ' + B.ToString(B.FromZip(z.buffer))"),
            "23 1f8b abc");
  // The sizes are 1, 4, 13, 40, 121, 364 and 1093. The multiplier is odd, so the bytes run through
  // all 256 values before they repeat.
  EXPECT_EQ(Js("const B = Vesko.BufferHelper; for (let n = 1; n < 3000; n = n * 3 + 1) {"
               "  const b = new Uint8Array(n); for (let i = 0; i < n; ++i) b[i] = (i * 7919) & 255;"
               "  const back = new Uint8Array(B.FromZip(B.ToZip(b.buffer)));"
               "  if (back.length !== n || back.some((v, i) => v !== b[i])) return 'differs at ' + n; }"
               "return 'same'"),
            "same");
  // 78 9C opens a zlib stream, not a gzip one, and is refused.
  EXPECT_NE(Throws("Vesko.BufferHelper.FromZip(new Uint8Array([0x78, 0x9C, 1, 2]).buffer)"), "no throw");
}

TEST_F(BufferHelperScript, AbsentArgumentsFail) {
  // Values of the wrong type are refused just like absent ones. Nothing is converted: a string is
  // not taken as bytes, nor a plain array or an Engine.ByteArray as a buffer.
  for (const char* call : {"FromString(null)", "FromString()", "ToString(null)", "ToString('text')", "ToBase64(5)",
                           "ToFloat32Arr([1, 2, 3, 4])", "ToZip(undefined)", "FromZip(new Engine.ByteArray(3))",
                           "FromBase64(undefined)", "Texture2Png(null)", "Texture2Jpg(new ArrayBuffer(4))"}) {
    SCOPED_TRACE(call);
    EXPECT_NE(Throws(std::string("Vesko.BufferHelper.") + call), "no throw");
  }
  EXPECT_EQ(Throws("Vesko.BufferHelper.FromString(null)"), "[host] BufferHelper.FromString: the text is absent");
  // The prefix is ten characters long with its space. It marks an error raised by the binding
  // layer, where the helper's own errors start with "[host] ".
  EXPECT_EQ(Throws("new Vesko.BufferHelper()").substr(0, 10), "[binding] ");
}

TEST_F(BufferHelperScript, TexturesEncodeToPngAndJpegFiles) {
  auto tex = std::make_shared<engine::Texture2D>(8, 4);
  // Paints a single row, so the picture is not uniform.
  for (int x = 0; x < 8; ++x) tex->SetPixel(x, 1, {1, 0.5f, 0, 1});
  Hand("tex", tex);
  // A texture made without a size has no pixels, which the encoders must report as an error and
  // not answer with an empty file.
  Hand("blank", std::make_shared<engine::Texture2D>());
  // Byte 0 of the PNG signature is 0x89, not a letter, so the check reads bytes 1 to 3.
  EXPECT_EQ(Js("const png = new Uint8Array(Vesko.BufferHelper.Texture2Png(tex));"
               "return [png[1], png[2], png[3]].map((c) => String.fromCharCode(c)).join('')"),
            "PNG");
  // 255, 216 is FF D8, the marker that opens a JPEG file.
  EXPECT_EQ(Js("const jpg = new Uint8Array(Vesko.BufferHelper.Texture2Jpg(tex)); return jpg[0] + ',' + jpg[1]"),
            "255,216");
  // The host's own encoders, at quality 75 for JPEG.
  EXPECT_EQ(BufferHelper::Texture2Png(tex).bytes, tex->EncodeToPNG());
  // The byte-for-byte comparison also pins the quality: another value would normally change the
  // output.
  EXPECT_EQ(BufferHelper::Texture2Jpg(tex).bytes, tex->EncodeToJPG(75));
  EXPECT_EQ(Throws("Vesko.BufferHelper.Texture2Png(blank)"),
            "[host] BufferHelper.Texture2Png: the texture has no pixels to encode");
  EXPECT_NE(Throws("Vesko.BufferHelper.Texture2Jpg(blank)"), "no throw");
}

}  // namespace
