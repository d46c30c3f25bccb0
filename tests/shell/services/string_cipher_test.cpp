// The pass-phrase cipher and MD5: the member table, then texts as scripts use
// them through the real V8, and a fixed ciphertext made from a known salt and
// initialisation vector.
#include <numeric>

#include "data_helpers_test_support.h"
#include "platform/data/base64.h"
#include "platform/data/cipher.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/DataHelpersWrappers.h"

namespace {

using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;

TEST(DataHelpersTables, StringCipherTableInOrderWithoutConstructor) {
  using W = StaticWrappers::Vesko_StringCipher_Wrap;
  constexpr auto M = MemberKind::Method;
  vesko::test::ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_StringCipher_Wrap(),
                                 {
                                     {"CreateMD5_static", "CreateMD5", true, M, W::F_CreateMD5, nullptr},
                                     {"Encrypt_static", "Encrypt", true, M, W::F_Encrypt, nullptr},
                                     {"Decrypt_static", "Decrypt", true, M, W::F_Decrypt, nullptr},
                                 });
}

class StringCipherScript : public vesko::test::DataHelperScript {
 protected:
  std::string Decoded(const std::string& expression) {
    return Js("return Vesko.BufferHelper.FromBase64(" + expression + ").byteLength");
  }
};

TEST_F(StringCipherScript, Md5HashesTheAsciiForm) {
  EXPECT_EQ(Js("return Vesko.StringCipher.CreateMD5('')"), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Js("return Vesko.StringCipher.CreateMD5('abc')"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(
      Js("const M = Vesko.StringCipher.CreateMD5; return [M('\\u00e9') === M('?'), M('\\uD83D\\uDE00') === M('?'),"
         "M('a\\u00e9b') === M('a?b'), M('\\uD800') === M('?')].join(',')"),
      "true,true,true,true");
  EXPECT_NE(Throws("Vesko.StringCipher.CreateMD5(null)"), "no throw");
}

TEST_F(StringCipherScript, EncryptsWithFreshSaltAndRoundTrips) {
  EXPECT_EQ(Decoded("Vesko.StringCipher.Encrypt('', 'p')"), "96");
  EXPECT_EQ(Decoded("Vesko.StringCipher.Encrypt('x'.repeat(32), 'p')"), "128");
  EXPECT_EQ(Decoded("Vesko.StringCipher.Encrypt('\\u00e9'.repeat(16), 'p')"), "128");
  EXPECT_EQ(
      Js("const S = Vesko.StringCipher; const t = 'plain \\uD83D\\uDE00 text'; const a = S.Encrypt(t, 'p\\u00e9');"
         "const b = S.Encrypt(t, 'p\\u00e9'); return [a !== b, S.Decrypt(a, 'p\\u00e9') === t,"
         "S.Decrypt(b, 'p\\u00e9') === t, S.Decrypt(S.Encrypt('', ''), '') === ''].join(',')"),
      "true,true,true,true");
}

TEST_F(StringCipherScript, DecryptsAFixedCiphertextAndRefusesBadOnes) {
  std::vector<uint8_t> salt(32);
  std::vector<uint8_t> iv(32);
  std::iota(salt.begin(), salt.end(), uint8_t{0});
  std::iota(iv.begin(), iv.end(), uint8_t{0x20});
  const std::string plain = "fixed \xC3\xA9 text";
  const std::string fixed = engine::EncodeBase64(
      engine::PassPhraseEncrypt(std::vector<uint8_t>(plain.begin(), plain.end()), "secret", salt, iv));
  Hand("fixed", fixed);
  EXPECT_EQ(Js("return Vesko.StringCipher.Decrypt(fixed, 'secret')"), plain);
  // This phrase's key turns the last block into invalid padding (about one
  // phrase in 256 would pass with meaningless text).
  EXPECT_NE(Throws("Vesko.StringCipher.Decrypt(fixed, 'wrong')"), "no throw");

  auto base64Of = [](std::size_t n) { return "'" + engine::EncodeBase64(std::vector<uint8_t>(n, 0x41)) + "'"; };
  for (std::size_t n : {std::size_t{0}, std::size_t{4}, std::size_t{40}, std::size_t{64}, std::size_t{95}}) {
    SCOPED_TRACE(n);
    EXPECT_NE(Throws("Vesko.StringCipher.Decrypt(" + base64Of(n) + ", 'secret')"), "no throw");
  }
  for (const char* call : {"Decrypt('not base64!', 'p')", "Decrypt(null, 'p')", "Decrypt(fixed, null)",
                           "Encrypt(null, 'p')", "Encrypt('x', undefined)"}) {
    SCOPED_TRACE(call);
    EXPECT_NE(Throws(std::string("Vesko.StringCipher.") + call), "no throw");
  }
}

}  // namespace
