// Byte buffers across the binding: ArrayBuffers and views in, new ArrayBuffers
// out without a copy, byte arrays made by scripts, and texts with lone
// surrogates arriving as well-formed UTF-8.
#include <numeric>

#include "binding_test_support.h"

namespace vesko::test {
namespace {

// Passes byte buffers, strings and byte arrays between scripts and C++ and checks what arrives on
// each side. FakeBytes supplies small static functions that scripts call as Vesko.FakeBytes; each
// reports its argument in a simple form or hands bytes back. The fixture registers member tables
// for FakeBytes and for byte vectors, which scripts know as Engine.ByteArray, and the tests then
// run script snippets and compare their results as text. Give and IsGivenData share one remembered
// address, so a check has to follow the Give call it is about.
struct FakeBytes {
  // Used for comparison and never read through, since the bytes belong to whoever holds the
  // buffer.
  static inline const void* lastGivenData = nullptr;

  // Keeps an empty buffer ("bytes:0") apart from a value that is no buffer at all ("none"). Plain
  // cannot tell them apart and gives 0 for both.
  static std::string Optional(std::optional<ScriptByteBuffer> b) {
    return b ? "bytes:" + std::to_string(b->bytes.size()) : "none";
  }
  static int32_t Plain(ScriptByteBuffer b) { return static_cast<int32_t>(b.bytes.size()); }
  static std::string Hex(std::optional<ScriptByteBuffer> b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The conditional yields a temporary vector, which the range-for keeps alive for the whole
    // loop; a missing buffer gives an empty string.
    for (uint8_t v : b ? b->bytes : std::vector<uint8_t>()) {
      out.push_back(kDigits[v >> 4]);
      out.push_back(kDigits[v & 0x0F]);
    }
    return out;
  }
  static ScriptByteBuffer Give(int32_t n) {
    ScriptByteBuffer b;
    // The length must not be negative, because the cast would turn it into an enormous size.
    b.bytes.resize(static_cast<std::size_t>(n));
    // The values wrap at 256, so in large buffers byte 256 is 0 again.
    std::iota(b.bytes.begin(), b.bytes.end(), uint8_t{0});
    // Moving a vector keeps its storage, so this address still identifies the bytes after the
    // return, provided nothing copies them.
    lastGivenData = b.bytes.data();
    return b;
  }
  // Whether the script's buffer holds the very bytes Give made.
  static bool IsGivenData(v8::Local<v8::Value> v) {
    return v->IsArrayBuffer() && v.As<v8::ArrayBuffer>()->GetBackingStore()->Data() == lastGivenData;
  }
  static std::optional<ScriptByteBuffer> MaybeGive(bool give) {
    if (!give) return std::nullopt;
    return ScriptByteBuffer{{7, 8}};
  }
  static std::string TextHex(std::string s) { return Hex(ScriptByteBuffer{std::vector<uint8_t>(s.begin(), s.end())}); }
  // Returns -1 when no byte array arrives, which keeps that case apart from an array of length 0.
  static int32_t ArrayCount(std::shared_ptr<std::vector<uint8_t>> a) {
    return a ? static_cast<int32_t>(a->size()) : -1;
  }
};

}  // namespace
}  // namespace vesko::test

ENGINE_SCRIPT_STATIC(vesko::test::FakeBytes, "Vesko.FakeBytes")

namespace vesko::test {
namespace {

MemberTable FakeBytesTable() {
  MemberTable t;
  t.AddStaticMethod("Optional", Static<&FakeBytes::Optional>)
      .AddStaticMethod("Plain", Static<&FakeBytes::Plain>)
      .AddStaticMethod("Hex", Static<&FakeBytes::Hex>)
      .AddStaticMethod("Give", Static<&FakeBytes::Give>)
      .AddStaticMethod("IsGivenData", Static<&FakeBytes::IsGivenData>)
      .AddStaticMethod("MaybeGive", Static<&FakeBytes::MaybeGive>)
      .AddStaticMethod("TextHex", Static<&FakeBytes::TextHex>)
      .AddStaticMethod("ArrayCount", Static<&FakeBytes::ArrayCount>);
  return t;
}

class BytesTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    // Runs after the base SetUp because env is dereferenced here.
    RegisterTableGetter<FakeBytes>(*env, &FakeBytesTable);
    RegisterTableGetter<std::vector<uint8_t>>(*env, TypeOf<std::vector<uint8_t>>()->builtinTable);
  }
};

// Views count by their own window in bytes, not by the buffer beneath or by elements: subarray(1,
// 3) gives 2 and a Float32Array of 3 gives 12. Plain arrays and Engine.ByteArray are not taken as
// buffers.
TEST_F(BytesTest, BuffersAndViewsComeInAsTheirBytesAndEverythingElseAsNone) {
  struct Case {
    const char* value;
    const char* optional;
    const char* plain;
  };
  const Case cases[] = {
      {"new Uint8Array([1, 2, 3]).buffer", "bytes:3", "3"},
      {"new ArrayBuffer(0)", "bytes:0", "0"},
      {"new Uint8Array([1, 2, 3, 4, 5]).subarray(1, 3)", "bytes:2", "2"},
      {"new DataView(new ArrayBuffer(8), 2, 4)", "bytes:4", "4"},
      {"new Float32Array(3)", "bytes:12", "12"},
      {"null", "none", "0"},
      {"undefined", "none", "0"},
      {"3", "none", "0"},
      {"'text'", "none", "0"},
      {"[1, 2]", "none", "0"},
      {"new Engine.ByteArray(2)", "none", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Js(std::string("return Vesko.FakeBytes.Optional(") + c.value + ")"), c.optional);
    EXPECT_EQ(Js(std::string("return Vesko.FakeBytes.Plain(") + c.value + ")"), c.plain);
  }
  // Checks the content as well as the length: the window starts at index 1, so 255 and 16 arrive
  // as ff and 10.
  EXPECT_EQ(Js("return Vesko.FakeBytes.Hex(new Uint8Array([0, 255, 16, 1]).subarray(1, 3))"), "ff10");
}

TEST_F(BytesTest, ResultsBecomeArrayBuffersOverTheHostBytes) {
  EXPECT_EQ(Js("const b = Vesko.FakeBytes.Give(5);"
               "return (b instanceof ArrayBuffer) + ' ' + new Uint8Array(b).join(',') + ' ' +"
               "Vesko.FakeBytes.IsGivenData(b)"),
            "true 0,1,2,3,4 true");
  EXPECT_EQ(Js("const b = Vesko.FakeBytes.Give(0); return (b instanceof ArrayBuffer) + ' ' + b.byteLength"), "true 0");
  // Large buffers are handed over, not copied, and freed with the script's buffer.
  EXPECT_EQ(Js("let n = 0; for (let i = 0; i < 8; ++i) n += Vesko.FakeBytes.Give(1 << 24).byteLength; return n"),
            std::to_string(8 << 24));
  // An empty optional reaches the script as null, not as undefined or an empty buffer.
  EXPECT_EQ(Js("return Vesko.FakeBytes.MaybeGive(false) === null"), "true");
  EXPECT_EQ(Js("return new Uint8Array(Vesko.FakeBytes.MaybeGive(true)).join(',')"), "7,8");
}

TEST_F(BytesTest, LoneSurrogatesArriveAsReplacementCharacters) {
  struct Case {
    const char* literal;
    const char* hex;
  };
  // The doubled backslashes leave the escapes for the script engine to read. U+FFFD is ef bf bd in
  // UTF-8; a proper pair becomes one four-byte character, while the same two halves in reverse
  // order become two replacements.
  const Case cases[] = {
      {"'\\uD800'", "efbfbd"},
      {"'a\\uDC00b'", "61efbfbd62"},
      {"'\\uD83D\\uDE00'", "f09f9880"},
      {"'\\uDE00\\uD83D'", "efbfbdefbfbd"},
      {"'\\u00e9'", "c3a9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(Js(std::string("return Vesko.FakeBytes.TextHex(") + c.literal + ")"), c.hex);
  }
}

TEST_F(BytesTest, ScriptsMakeByteArraysFromBuffersNumbersAndLengths) {
  struct Case {
    const char* args;
    const char* bytes;
  };
  // A number is a length, and an array is a list of values. Elements are clamped and truncated,
  // not wrapped: 300 becomes 255 (wrapping would give 44), -5 becomes 0 and 2.9 becomes 2. The
  // Uint16Array case copies raw bytes, so 0x0102 reads 2,1 on a little-endian machine.
  const Case cases[] = {
      {"", ""},
      {"undefined", ""},
      {"3", "0,0,0"},
      {"0", ""},
      {"new Uint8Array([1, 2, 3]).buffer", "1,2,3"},
      {"new Uint16Array([0x0102])", "2,1"},
      {"new Uint8Array([9, 8, 7]).subarray(1)", "8,7"},
      {"[1, 300, -5, 2.9, NaN, '4']", "1,255,0,2,0,4"},
      {"[]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Js(std::string("const a = new Engine.ByteArray(") + c.args +
                 "); const out = []; for (let i = 0; i < a.length; ++i) out.push(a[i]); return out.join(',')"),
              c.bytes);
  }
  // A length must be a finite whole number of at least zero. Null is refused although undefined,
  // like no argument, makes an empty array.
  for (const char* bad : {"-1", "1.5", "NaN", "Infinity", "'abc'", "{}", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(
        Js(std::string("try { new Engine.ByteArray(") + bad + "); return 'made'; } catch (e) { return 'threw'; }"),
        "threw");
  }
  // An ArrayBuffer is not accepted where a byte array is expected and arrives as null, just as an
  // actual null does.
  EXPECT_EQ(Js("return Vesko.FakeBytes.ArrayCount(new Engine.ByteArray(4)) + ' ' + Vesko.FakeBytes.ArrayCount(null) +"
               "' ' + Vesko.FakeBytes.ArrayCount(new ArrayBuffer(4))"),
            "4 -1 -1");
  // ToArrayBuffer copies: the array and the buffer change apart.
  EXPECT_EQ(Js("const a = new Engine.ByteArray([1, 2]); const b = a.ToArrayBuffer(); a[0] = 5;"
               "new Uint8Array(b)[1] = 6; return a[0] + ',' + a[1] + ' ' + new Uint8Array(b).join(',') + ' ' +"
               "(b instanceof ArrayBuffer)"),
            "5,2 1,6 true");
}

}  // namespace
}  // namespace vesko::test
