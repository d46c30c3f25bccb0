/*
 * Loads, generates and exports RSA keys and runs single-block encryption through OpenSSL's EVP
 * interface. A key text passes from pugixml through Base64 into BIGNUMs and then into an
 * OSSL_PARAM list, from which OpenSSL builds the EVP_PKEY that RsaKey::Impl owns; ToXml goes the
 * same way back with the same table of element and parameter names. Encrypt and Decrypt make a new
 * context for each call and share only the key, its size and the private flag. Failures found here
 * are thrown as RsaError, with OpenSSL's reason added where there is one.
 */
#include "platform/data/rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <pugixml.hpp>

#include <algorithm>

#include "platform/data/base64.h"

namespace engine {

namespace {

// Wipes the number before freeing it, because private key parts pass through these holders too.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// The newest OpenSSL error, for a failure text.
std::string OpenSslReason() {
  const unsigned long code = ERR_get_error();
  // Empties the thread's error queue, so that entries left by this failure cannot turn up in the
  // text of a later one.
  ERR_clear_error();
  if (code == 0) return "unknown OpenSSL failure";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

[[noreturn]] void Fail(const std::string& what) { throw RsaError(what); }

// The key-text element names and the OpenSSL parameter each one maps to.
struct Part {
  const char* element;
  const char* param;
};
constexpr Part kModulus{"Modulus", OSSL_PKEY_PARAM_RSA_N};
constexpr Part kExponent{"Exponent", OSSL_PKEY_PARAM_RSA_E};
// InverseQ is q^-1 mod p, which OpenSSL calls the first coefficient.
constexpr Part kCrtParts[] = {{"P", OSSL_PKEY_PARAM_RSA_FACTOR1},
                              {"Q", OSSL_PKEY_PARAM_RSA_FACTOR2},
                              {"DP", OSSL_PKEY_PARAM_RSA_EXPONENT1},
                              {"DQ", OSSL_PKEY_PARAM_RSA_EXPONENT2},
                              {"InverseQ", OSSL_PKEY_PARAM_RSA_COEFFICIENT1}};
// Kept apart from the CRT parts because D alone decides whether a loaded key is private; the CRT
// parts only speed up its use.
constexpr Part kPrivateExponent{"D", OSSL_PKEY_PARAM_RSA_D};

// The element `name` anywhere below the root, or none.
pugi::xml_node FindBelow(const pugi::xml_node& root, const char* name) {
  return root.find_node(
      [name](const pugi::xml_node& n) { return n.type() == pugi::node_element && std::string_view(n.name()) == name; });
}

// Null means the element is absent, and the caller decides whether that matters; an element that
// is present but unreadable or empty throws instead. The decoded bytes are taken as a big-endian
// number: "AQAB" is 01 00 01, which is 65537.
Bn NumberOf(const pugi::xml_node& root, const char* name) {
  const pugi::xml_node node = FindBelow(root, name);
  if (!node) return nullptr;
  std::vector<uint8_t> bytes;
  try {
    bytes = DecodeBase64(node.child_value());
  } catch (const Base64Error& e) {
    Fail(std::string("the RSA key's ") + name + " is not Base64 (" + e.what() + ")");
  }
  // BN_bin2bn would turn no bytes into the number 0, so an empty element has to be caught before
  // it.
  if (bytes.empty()) Fail(std::string("the RSA key's ") + name + " is empty");
  Bn bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
  if (!bn) Fail("out of memory reading the RSA key");
  return bn;
}

// With `out` null, OpenSSL allocates the number and the caller owns it. Null comes back when the
// key does not hold that parameter, for instance D of a public key.
Bn GetNumber(EVP_PKEY* key, const char* param) {
  BIGNUM* out = nullptr;
  if (EVP_PKEY_get_bn_param(key, param, &out) != 1) return nullptr;
  return Bn(out);
}

// With padTo 0 the number takes as few bytes as it needs, so 65537 gives the three bytes of
// "AQAB". A positive padTo fixes the length and fills up with zero bytes on the left.
std::string Element(const char* name, const BIGNUM* n, int padTo) {
  const int len = padTo > 0 ? padTo : BN_num_bytes(n);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(len));
  // BN_bn2binpad returns -1 instead of cutting the number when it needs more than `len` bytes.
  if (BN_bn2binpad(n, bytes.data(), len) != len)
    Fail(std::string("the RSA key's ") + name + " does not fit its length");
  return std::string("<") + name + ">" + EncodeBase64(bytes) + "</" + name + ">";
}

}  // namespace

// Defined here so that the header needs no OpenSSL types.
struct RsaKey::Impl {
  Pkey key;
};

RsaKey::RsaKey(std::unique_ptr<Impl> impl, std::size_t size, bool hasPrivate)
    : impl_(std::move(impl)), size_(size), hasPrivate_(hasPrivate) {}
// The moves and the destructor are defaulted here, where Impl is complete, since unique_ptr must
// see the whole type to delete it. A moved-from key keeps its size and flag but has no Impl, so it
// may only be assigned to or destroyed.
RsaKey::RsaKey(RsaKey&&) noexcept = default;
RsaKey& RsaKey::operator=(RsaKey&&) noexcept = default;
RsaKey::~RsaKey() = default;

RsaKey RsaKey::Generate(int bits) {
  Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1)
    Fail("cannot set up RSA key generation: " + OpenSslReason());
  // The set1 call leaves ownership of the exponent here, so `e` frees it at the end of the
  // function.
  Bn e(BN_new());
  if (!e || BN_set_word(e.get(), kPublicExponent) != 1 || EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1)
    Fail("cannot set up RSA key generation: " + OpenSslReason());
  EVP_PKEY* made = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &made) != 1) Fail("RSA key generation failed: " + OpenSslReason());
  auto impl = std::make_unique<Impl>();
  impl->key.reset(made);
  // The size is the modulus length in whole bytes: 1024 bits give 128.
  const auto size = static_cast<std::size_t>(EVP_PKEY_get_size(made));
  return RsaKey(std::move(impl), size, true);
}

// Reads all the numbers first, then hands them to OpenSSL as one parameter list. The name of the
// root element is not checked. Without D the result is a public key, even when the text has CRT
// parts.
RsaKey RsaKey::FromXml(std::string_view text) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
  // pugixml still builds a tree from a text it could not finish; only a
  // clean parse counts.
  if (!parsed) Fail(std::string("the RSA key text is not XML: ") + parsed.description());
  const pugi::xml_node root = doc.document_element();
  if (!root) Fail("the RSA key text holds no element");

  Bn n = NumberOf(root, kModulus.element);
  if (!n) Fail("the RSA key text has no Modulus");
  Bn e = NumberOf(root, kExponent.element);
  if (!e) Fail("the RSA key text has no Exponent");
  Bn d = NumberOf(root, kPrivateExponent.element);
  std::vector<Bn> crt;
  // Keeps the order of kCrtParts, with null for a missing element, so one index serves both lists
  // further down.
  for (const Part& p : kCrtParts) crt.push_back(NumberOf(root, p.element));
  // The CRT parts go in as a full set or not at all: a text with P and Q but no DP is loaded from
  // Modulus, Exponent and D alone.
  const bool allCrt = std::all_of(crt.begin(), crt.end(), [](const Bn& b) { return b != nullptr; });

  std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld) Fail("out of memory loading the RSA key");
  // The builder only points at the pushed numbers until OSSL_PARAM_BLD_to_param copies them, so n,
  // e, d and crt must stay alive up to that call.
  bool ok = OSSL_PARAM_BLD_push_BN(bld.get(), kModulus.param, n.get()) == 1 &&
            OSSL_PARAM_BLD_push_BN(bld.get(), kExponent.param, e.get()) == 1;
  if (d) {
    ok = ok && OSSL_PARAM_BLD_push_BN(bld.get(), kPrivateExponent.param, d.get()) == 1;
    if (allCrt)
      for (std::size_t i = 0; i < crt.size(); ++i)
        ok = ok && OSSL_PARAM_BLD_push_BN(bld.get(), kCrtParts[i].param, crt[i].get()) == 1;
  }
  // A failed push also leaves `params` null, so both kinds of failure end in the check below.
  std::unique_ptr<OSSL_PARAM, ParamFree> params(ok ? OSSL_PARAM_BLD_to_param(bld.get()) : nullptr);
  if (!params) Fail("cannot load the RSA key: " + OpenSslReason());

  Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* made = nullptr;
  // The selection has to match what was pushed: a key pair when D is there, otherwise the public
  // part only.
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &made, d ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    Fail("cannot load the RSA key: " + OpenSslReason());
  auto impl = std::make_unique<Impl>();
  impl->key.reset(made);
  const int size = EVP_PKEY_get_size(made);
  // Checked while still signed, because a negative result would become a huge size in the cast
  // below.
  if (size <= 0) Fail("the RSA key's Modulus is not usable");
  return RsaKey(std::move(impl), static_cast<std::size_t>(size), d != nullptr);
}

std::string RsaKey::ToXml(bool includePrivate) const {
  EVP_PKEY* key = impl_->key.get();
  Bn n = GetNumber(key, kModulus.param);
  Bn e = GetNumber(key, kExponent.param);
  if (!n || !e) Fail("the RSA key has no public part");
  std::string out = "<RSAKeyValue>";
  out += Element(kModulus.element, n.get(), 0);
  out += Element(kExponent.element, e.get(), 0);
  if (includePrivate) {
    if (!hasPrivate_) Fail("the RSA key has no private part to export");
    // Half the modulus bits, rounded up to whole bytes: 1024 bits give (1024 + 15) / 16 = 64, and
    // 1030 bits give 65.
    const int half = static_cast<int>((static_cast<std::size_t>(EVP_PKEY_get_bits(key)) + 15) / 16);
    for (const Part& p : kCrtParts) {
      Bn v = GetNumber(key, p.param);
      // A private key loaded without its CRT parts can decrypt but fails here, since the text is
      // never written with parts left out.
      if (!v) Fail(std::string("the RSA key has no ") + p.element + " to export");
      out += Element(p.element, v.get(), half);
    }
    Bn d = GetNumber(key, kPrivateExponent.param);
    if (!d) Fail("the RSA key has no D to export");
    out += Element(kPrivateExponent.element, d.get(), static_cast<int>(size_));
  }
  out += "</RSAKeyValue>";
  return out;
}

// Handles one block and refuses longer data instead of splitting it. A 1024-bit key has a size of
// 128 and takes up to 128 - 11 = 117 bytes.
std::vector<uint8_t> RsaKey::Encrypt(std::span<const uint8_t> data) const {
  if (data.size() > size_ - kPaddingOverhead)
    Fail("the data (" + std::to_string(data.size()) + " bytes) is longer than the RSA key takes (" +
         std::to_string(size_ - kPaddingOverhead) + " bytes)");
  Ctx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key.get(), nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
    Fail("cannot set up RSA encryption: " + OpenSslReason());
  // Goes in as the room in `out` and comes back as the number of bytes written.
  std::size_t outLen = size_;
  std::vector<uint8_t> out(outLen);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outLen, data.data(), data.size()) != 1)
    Fail("RSA encryption failed: " + OpenSslReason());
  out.resize(outLen);
  return out;
}

// The private part and the length are checked first, so those two mistakes get their own message
// and not the general decryption failure.
std::vector<uint8_t> RsaKey::Decrypt(std::span<const uint8_t> data) const {
  if (!hasPrivate_) Fail("the RSA key text has no private exponent D, so it cannot decrypt");
  if (data.size() > size_)
    Fail("the ciphertext (" + std::to_string(data.size()) + " bytes) is longer than the RSA key's modulus (" +
         std::to_string(size_) + " bytes)");
  Ctx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key.get(), nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
    Fail("cannot set up RSA decryption: " + OpenSslReason());
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
  // Newer OpenSSL answers a bad block with random bytes instead of failing;
  // callers here rely on the failure.
  unsigned int implicitRejection = 0;
  // The parameter holds the address of implicitRejection, which must therefore outlive the
  // set_params call. It is set after decrypt_init, which prepares the operation it belongs to.
  OSSL_PARAM off[] = {OSSL_PARAM_construct_uint(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, &implicitRejection),
                      OSSL_PARAM_construct_end()};
  if (EVP_PKEY_CTX_set_params(ctx.get(), off) != 1) Fail("cannot set up RSA decryption: " + OpenSslReason());
#endif
  std::size_t outLen = size_;
  std::vector<uint8_t> out(outLen);
  if (EVP_PKEY_decrypt(ctx.get(), out.data(), &outLen, data.data(), data.size()) != 1)
    Fail("RSA decryption failed (wrong key or damaged data): " + OpenSslReason());
  // The padding is gone by now, so the content is shorter than the block: a 5-byte message under a
  // 128-byte key cuts `out` from 128 to 5.
  out.resize(outLen);
  return out;
}

}  // namespace engine
