// The RSA helper: its member table, then key pairs, texts and byte arrays as
// scripts use them through the real V8.
#include "data_helpers_test_support.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/DataHelpersWrappers.h"

namespace {

using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;

TEST(DataHelpersTables, RSAHelperTableInOrderWithoutConstructor) {
  using W = StaticWrappers::Vesko_RSAHelper_Wrap;
  constexpr auto M = MemberKind::Method;
  vesko::test::ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_RSAHelper_Wrap(),
                                 {
                                     {"GenerateKey_static", "GenerateKey", true, M, W::F_GenerateKey, nullptr},
                                     {"Encrypt_static", "Encrypt", true, M, W::F_Encrypt, nullptr},
                                     {"Decrypt_static", "Decrypt", true, M, W::F_Decrypt, nullptr},
                                     {"EncryptString_static", "EncryptString", true, M, W::F_EncryptString, nullptr},
                                     {"DecryptString_static", "DecryptString", true, M, W::F_DecryptString, nullptr},
                                 });
}

class RSAHelperScript : public vesko::test::DataHelperScript {
 protected:
  void SetUp() override {
    DataHelperScript::SetUp();
    ASSERT_EQ(Js("global.keys = Vesko.RSAHelper.GenerateKey(); global.priv = keys[0]; global.pub = keys[1];"
                 "return keys.Count"),
              "2");
  }
};

TEST_F(RSAHelperScript, GeneratesDistinctPairsOfKeyTexts) {
  EXPECT_EQ(Js("const names = (t) => (t.match(/<[A-Za-z]+>/g) || []).join('');"
               "return names(priv) + ' ' + names(pub)"),
            "<RSAKeyValue><Modulus><Exponent><P><Q><DP><DQ><InverseQ><D> <RSAKeyValue><Modulus><Exponent>");
  EXPECT_EQ(Js("return pub.includes('<Exponent>AQAB</Exponent>') + ' ' + (priv !== pub) + ' ' +"
               "(Vesko.RSAHelper.GenerateKey()[0] !== priv) + ' ' + /\\s/.test(priv)"),
            "true true true false");
}

TEST_F(RSAHelperScript, TextsAndByteArraysRoundTrip) {
  EXPECT_EQ(Js("const R = Vesko.RSAHelper; const t = 'h\\u00e9llo \\uD83D\\uDE00';"
               "const a = R.EncryptString(pub, t); const b = R.EncryptString(pub, t);"
               "return [a.length, a !== b, R.DecryptString(priv, a) === t, R.DecryptString(priv, b) === t].join(',')"),
            "172,true,true,true");
  EXPECT_EQ(Js("const R = Vesko.RSAHelper; const data = new Engine.ByteArray(117); data[0] = 7; data[116] = 9;"
               "const c = R.Encrypt(pub, data); const back = R.Decrypt(priv, c);"
               "return [c instanceof Engine.ByteArray, c.Count, back.Count, back[0], back[116]].join(',')"),
            "true,128,117,7,9");
  // A private key text encrypts too.
  EXPECT_EQ(Js("const R = Vesko.RSAHelper; return R.DecryptString(priv, R.EncryptString(priv, 'x'))"), "x");
}

TEST_F(RSAHelperScript, RefusesWhatDoesNotFitOrDecrypt) {
  for (const char* call :
       {"Encrypt(pub, new Engine.ByteArray(118))", "Encrypt(pub, new ArrayBuffer(4))", "Encrypt(pub, null)",
        "Decrypt(priv, [1, 2])", "Decrypt(pub, R.Encrypt(pub, new Engine.ByteArray(3)))",
        "Decrypt(priv, new Engine.ByteArray(129))", "DecryptString(priv, 'not base64!')",
        "DecryptString(R.GenerateKey()[0], R.EncryptString(pub, 'x'))", "EncryptString(null, 'x')",
        "EncryptString('<RSAKeyValue><Exponent>AQAB</Exponent></RSAKeyValue>', 'x')", "EncryptString('not xml', 'x')",
        "EncryptString('<RSAKeyValue><Modulus>AQ=B</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>', 'x')",
        "EncryptString(pub, null)", "DecryptString(priv, undefined)"}) {
    SCOPED_TRACE(call);
    EXPECT_NE(Throws(std::string("const R = Vesko.RSAHelper; R.") + call), "no throw");
  }
  EXPECT_EQ(Throws("Vesko.RSAHelper.Encrypt(pub, null)"), "[host] RSAHelper.Encrypt: the byte array is absent");
}

}  // namespace
