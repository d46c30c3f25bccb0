// RSA key texts and PKCS #1 v1.5: the exported numbers checked by arithmetic
// (OpenSSL quietly falls back to D when a CRT part is wrong, so a decryption
// that works proves nothing about them), key texts good and bad, and
// ciphertexts exchanged with the openssl command line both ways.
#include "platform/data/rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>

#include "data_test_support.h"
#include "platform/data/base64.h"
#include "tests/support/test_server.h"

namespace {

using engine::DecodeBase64;
using engine::EncodeBase64;
using engine::RsaError;
using engine::RsaKey;
using vesko::test::Bytes;

// Owning the numbers through a deleter matters because a failed ASSERT_ returns from the test at
// once, which would skip hand-written BN_free calls.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// The Base64 content of <name> in a one-line key text, or "" when absent.
std::string ElementText(const std::string& xml, const std::string& name) {
  // The ">" is part of the search, so "D" matches neither <DP> nor <DQ>, and "P" finds only <P>.
  // An opening tag with attributes or inner spaces is not found.
  const std::string open = "<" + name + ">";
  const std::size_t at = xml.find(open);
  if (at == std::string::npos) return "";
  const std::size_t from = at + open.size();
  return xml.substr(from, xml.find("</" + name + ">", from) - from);
}

// An absent element gives "", which decodes to no bytes, so a missing number shows up as length 0
// in the length checks and not as an exception.
std::vector<uint8_t> ElementBytes(const std::string& xml, const std::string& name) {
  return DecodeBase64(ElementText(xml, name));
}

// BN_bin2bn reads the bytes as an unsigned big-endian number; the null last argument makes it
// allocate the result, which the returned Bn then owns.
Bn ToBn(const std::vector<uint8_t>& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  // The stream is a temporary, so it is flushed and closed when this statement ends, before a
  // following command opens the file.
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  const std::string s = vesko::test::ReadFile(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A PEM private key made by the openssl tool, as a key text (numbers taken by
// OpenSSL's own parameter names, which the tool's "-text" calls prime1,
// exponent1, coefficient and so on).
std::string KeyTextOfPem(const std::filesystem::path& pem, bool withCrt) {
  FILE* f = std::fopen(pem.c_str(), "r");
  EVP_PKEY* key = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) std::fclose(f);
  // ASSERT_ macros return without a value and cannot be used in a function returning a string,
  // hence this check followed by the explicit return.
  EXPECT_NE(key, nullptr);
  if (!key) return "";
  auto number = [key](const char* param) {
    // Starting from null makes EVP_PKEY_get_bn_param allocate the number, so the lambda has to
    // free it.
    BIGNUM* b = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, param, &b), 1) << param;
    // BN_num_bytes is the shortest length, without leading zero bytes: 65537 is 01 00 01, three
    // bytes, "AQAB". A prime's exponent or D may therefore come out shorter here than the full
    // widths ToXml writes, and FromXml has to accept both.
    std::vector<uint8_t> out(static_cast<std::size_t>(BN_num_bytes(b)));
    BN_bn2bin(b, out.data());
    BN_free(b);
    return EncodeBase64(out);
  };
  std::string xml = "<RSAKeyValue><Modulus>" + number(OSSL_PKEY_PARAM_RSA_N) + "</Modulus><Exponent>" +
                    number(OSSL_PKEY_PARAM_RSA_E) + "</Exponent>";
  // Without these five elements the text holds only Modulus, Exponent and D, so decryption has to
  // work from D alone.
  if (withCrt)
    xml += "<P>" + number(OSSL_PKEY_PARAM_RSA_FACTOR1) + "</P><Q>" + number(OSSL_PKEY_PARAM_RSA_FACTOR2) + "</Q><DP>" +
           number(OSSL_PKEY_PARAM_RSA_EXPONENT1) + "</DP><DQ>" + number(OSSL_PKEY_PARAM_RSA_EXPONENT2) +
           "</DQ><InverseQ>" + number(OSSL_PKEY_PARAM_RSA_COEFFICIENT1) + "</InverseQ>";
  xml += "<D>" + number(OSSL_PKEY_PARAM_RSA_D) + "</D></RSAKeyValue>";
  EVP_PKEY_free(key);
  return xml;
}

TEST(RsaKey, ExportsNumbersThatAreTheKeysOwn) {
  const RsaKey key = RsaKey::Generate();
  EXPECT_EQ(key.size(), 128u);
  const std::string priv = key.ToXml(true);
  const std::string pub = key.ToXml(false);
  EXPECT_EQ(pub.rfind("<RSAKeyValue><Modulus>", 0), 0u);
  EXPECT_EQ(ElementText(pub, "Exponent"), "AQAB");
  // Comparing the whole text, not just searching it, proves that no private element slips into the
  // public form.
  EXPECT_EQ(pub, "<RSAKeyValue><Modulus>" + ElementText(priv, "Modulus") + "</Modulus><Exponent>AQAB</Exponent>" +
                     "</RSAKeyValue>");
  // Order of the private text's elements.
  std::size_t at = 0;
  // Each search starts at the previous hit, so an element written too early is not found again: if
  // P came before Exponent, looking for <P> from <Exponent> onward would fail.
  for (const char* name : {"Modulus", "Exponent", "P", "Q", "DP", "DQ", "InverseQ", "D"}) {
    const std::size_t next = priv.find(std::string("<") + name + ">", at);
    ASSERT_NE(next, std::string::npos) << name;
    at = next;
  }
  struct Length {
    const char* name;
    std::size_t bytes;
  };
  // These are fixed widths: 128 bytes for the modulus and D, half of that for the primes and CRT
  // parts. DP, DQ, InverseQ and D can be small enough to have a zero top byte, so the export must
  // pad on the left; shortest-form output would fail here for some keys only.
  for (const Length& l : {Length{"Modulus", 128}, Length{"Exponent", 3}, Length{"P", 64}, Length{"Q", 64},
                          Length{"DP", 64}, Length{"DQ", 64}, Length{"InverseQ", 64}, Length{"D", 128}})
    EXPECT_EQ(ElementBytes(priv, l.name).size(), l.bytes) << l.name;

  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  const Bn n = ToBn(ElementBytes(priv, "Modulus"));
  const Bn p = ToBn(ElementBytes(priv, "P"));
  const Bn q = ToBn(ElementBytes(priv, "Q"));
  const Bn d = ToBn(ElementBytes(priv, "D"));
  Bn t(BN_new());
  ASSERT_EQ(BN_mul(t.get(), p.get(), q.get(), ctx.get()), 1);
  EXPECT_EQ(BN_cmp(t.get(), n.get()), 0) << "P * Q != Modulus";
  // BN_sub_word changes its argument in place, and p and q are needed unchanged for the InverseQ
  // check below, so copies are reduced.
  Bn pm1(BN_dup(p.get()));
  Bn qm1(BN_dup(q.get()));
  BN_sub_word(pm1.get(), 1);
  BN_sub_word(qm1.get(), 1);
  // The relations in small numbers: P = 11, Q = 3, D = 7 give DP = 7 mod 10 = 7, DQ = 7 mod 2 = 1
  // and InverseQ = 4, since 4 * 3 = 12 = 1 mod 11. They hold whether D was computed modulo
  // (P-1)(Q-1) or modulo the least common multiple, as P-1 and Q-1 divide both.
  ASSERT_EQ(BN_mod(t.get(), d.get(), pm1.get(), ctx.get()), 1);
  EXPECT_EQ(BN_cmp(t.get(), ToBn(ElementBytes(priv, "DP")).get()), 0) << "DP != D mod (P - 1)";
  ASSERT_EQ(BN_mod(t.get(), d.get(), qm1.get(), ctx.get()), 1);
  EXPECT_EQ(BN_cmp(t.get(), ToBn(ElementBytes(priv, "DQ")).get()), 0) << "DQ != D mod (Q - 1)";
  ASSERT_EQ(BN_mod_mul(t.get(), ToBn(ElementBytes(priv, "InverseQ")).get(), q.get(), p.get(), ctx.get()), 1);
  EXPECT_TRUE(BN_is_one(t.get())) << "InverseQ * Q != 1 mod P";

  // Loading puts every number back where it came from.
  EXPECT_EQ(RsaKey::FromXml(priv).ToXml(true), priv);
  EXPECT_NE(RsaKey::Generate().ToXml(true), priv);
  // Asking a public-only key for its private text must throw, not give a text with elements left
  // out.
  EXPECT_THROW(RsaKey::FromXml(pub).ToXml(true), RsaError);
}

TEST(RsaKey, EncryptsWithinTheBlockAndDecryptsWithThePrivateKey) {
  const RsaKey key = RsaKey::Generate();
  const RsaKey pub = RsaKey::FromXml(key.ToXml(false));
  // PKCS #1 v1.5 needs 11 bytes of the block: 00 02, at least eight random nonzero bytes, and a 00
  // separator. With a 128-byte modulus that leaves 117 for the message; the 118 tried below would
  // leave room for only seven random bytes.
  const std::vector<uint8_t> longest(117, 0x5A);
  const std::vector<uint8_t> c1 = pub.Encrypt(longest);
  const std::vector<uint8_t> c2 = pub.Encrypt(longest);
  EXPECT_EQ(c1.size(), 128u);
  EXPECT_NE(c1, c2) << "the padding is random";
  EXPECT_EQ(key.Decrypt(c1), longest);
  EXPECT_EQ(key.Decrypt(c2), longest);
  // An empty message is valid: it must come back as an empty vector and not be mistaken for a
  // failed decryption.
  EXPECT_EQ(key.Decrypt(pub.Encrypt({})), std::vector<uint8_t>{});
  EXPECT_THROW(pub.Encrypt(std::vector<uint8_t>(118, 0x5A)), RsaError);
  EXPECT_THROW(pub.Decrypt(c1), RsaError) << "a public key text has no D";

  // One byte more than the modulus fails; a ciphertext whose leading zero
  // byte was dropped still decrypts.
  std::vector<uint8_t> longer = c1;
  // The added zero leaves the number's value unchanged, so the refusal can only come from the
  // length, now 129.
  longer.insert(longer.begin(), 0x00);
  EXPECT_THROW(key.Decrypt(longer), RsaError);
  bool sawLeadingZero = false;
  // Random padding makes every ciphertext different, and between 1 in 256 and 1 in 128 of them
  // start with a zero byte, so 20000 tries practically always meet one. The shortened input passed
  // to Decrypt is 127 bytes.
  for (int i = 0; i < 20000 && !sawLeadingZero; ++i) {
    const std::vector<uint8_t> c = pub.Encrypt(Bytes("short"));
    if (c[0] != 0) continue;
    sawLeadingZero = true;
    EXPECT_EQ(key.Decrypt(std::span(c).subspan(1)), Bytes("short"));
  }
  // Without this check the test would pass even if the loop had never reached the case it exists
  // for.
  EXPECT_TRUE(sawLeadingZero);

  std::vector<uint8_t> damaged = c1;
  // One flipped bit changes the whole decrypted block, so the 00 02 start is almost surely lost
  // and padding removal fails. Decrypting under another key fails in the same way.
  damaged[64] ^= 0x01;
  EXPECT_THROW(key.Decrypt(damaged), RsaError);
  EXPECT_THROW(RsaKey::Generate().Decrypt(c1), RsaError) << "another key";
}

TEST(RsaKey, LoadsKeyTextsByElementNameAndRefusesBadOnes) {
  const RsaKey key = RsaKey::Generate();
  const std::string priv = key.ToXml(true);
  const std::string n = ElementText(priv, "Modulus");
  const std::string d = ElementText(priv, "D");
  const std::vector<uint8_t> secret = Bytes("message");
  const std::vector<uint8_t> cipher = key.Encrypt(secret);

  // Loadable texts, each of which must decrypt `cipher`.
  const std::string spaced = n.substr(0, 10) + " \r\n\t" + n.substr(10);
  // These vary what a loader might wrongly depend on: CRT parts being present, element order,
  // white space inside the Base64, and Exponent and D sitting inside RSAKeyValue.
  const std::string good[] = {
      "<RSAKeyValue><Modulus>" + n + "</Modulus><Exponent>AQAB</Exponent><D>" + d + "</D></RSAKeyValue>",
      "<?xml version=\"1.0\"?>\n<RSAKeyValue>\n  <D>" + d + "</D>\n  <Exponent> AQAB </Exponent>\n  <Modulus>" +
          spaced + "</Modulus>\n</RSAKeyValue>",
      "<Keys><Inner><RSAKeyValue><Modulus>" + n + "</Modulus></RSAKeyValue><Exponent>AQAB</Exponent><D>" + d +
          "</D></Inner></Keys>",
  };
  for (const std::string& text : good) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RsaKey::FromXml(text).Decrypt(cipher), secret);
  }

  // Base64 faults must surface as RsaError too. A malformed D is refused, not ignored, which would
  // quietly give a public-only key; an empty Modulus is refused although empty text is valid
  // Base64.
  const std::string bad[] = {
      "",
      "not xml at all",
      "<RSAKeyValue><Modulus>" + n + "</Modulus><Exponent>AQAB</Exponent>",  // unclosed
      "<RSAKeyValue><Exponent>AQAB</Exponent></RSAKeyValue>",
      "<RSAKeyValue><Modulus>" + n + "</Modulus></RSAKeyValue>",
      "<RSAKeyValue><Modulus>" + n + "!</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>",
      "<RSAKeyValue><Modulus>" + n + "</Modulus><Exponent>AQAB</Exponent><D>AQ=B</D></RSAKeyValue>",
      "<RSAKeyValue><Modulus></Modulus><Exponent>AQAB</Exponent></RSAKeyValue>",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(RsaKey::FromXml(text), RsaError);
  }
}

TEST(RsaKey, ExchangesCiphertextsWithTheOpensslTool) {
  vesko::test::TempDir dir("vesko-rsa");
  const std::string pem = (dir / "key.pem").string();
  const std::string pub = (dir / "pub.pem").string();
  // Only the tool's messages are discarded; Run still checks its exit status, so a failed command
  // fails the test.
  vesko::test::Run("openssl genrsa -out '" + pem + "' 1024 2>/dev/null");
  vesko::test::Run("openssl rsa -in '" + pem + "' -pubout -out '" + pub + "' 2>/dev/null");
  const std::vector<uint8_t> message = Bytes("sent through the openssl tool");

  WriteBytes(dir / "plain", message);
  vesko::test::Run("openssl pkeyutl -encrypt -pubin -inkey '" + pub + "' -pkeyopt rsa_padding_mode:pkcs1 -in '" +
                   (dir / "plain").string() + "' -out '" + (dir / "theirs").string() + "'");
  const std::vector<uint8_t> theirs = ReadBytes(dir / "theirs");
  // Both forms of the same key are tried, so decryption with the CRT parts and from D alone are
  // each compared with the tool's ciphertext.
  EXPECT_EQ(RsaKey::FromXml(KeyTextOfPem(pem, true)).Decrypt(theirs), message);
  EXPECT_EQ(RsaKey::FromXml(KeyTextOfPem(pem, false)).Decrypt(theirs), message);

  // The random padding rules out comparing ciphertexts, so this direction is checked by letting
  // the tool recover the message.
  WriteBytes(dir / "ours", RsaKey::FromXml(KeyTextOfPem(pem, true)).Encrypt(message));
  const std::string back = vesko::test::Run("openssl pkeyutl -decrypt -inkey '" + pem +
                                            "' -pkeyopt rsa_padding_mode:pkcs1 -in '" + (dir / "ours").string() + "'");
  EXPECT_EQ(Bytes(back), message);
}

}  // namespace
