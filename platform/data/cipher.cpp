/*
 * Encrypts and decrypts with a key derived from a pass phrase, using libmcrypt for Rijndael-256
 * and OpenSSL for PBKDF2, MD5, random bytes and wiping. Both directions meet in one in-place
 * routine that checks key, vector and data sizes before the cipher runs. The pass-phrase functions
 * put salt and initialisation vector in front of the ciphertext, so decryption can take them from
 * its input and derive the same key again. Failed checks and library calls surface as CipherError.
 */
#include "platform/data/cipher.h"

#include <mcrypt.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <type_traits>

namespace engine {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kMd5Bytes = 16;
constexpr char kRijndael256[] = "rijndael-256";
constexpr char kCbc[] = "cbc";

[[noreturn]] void Fail(const std::string& what) { throw CipherError(what); }

// Wipes a derived key however its function is left.
struct WipeOnExit {
  // A reference, not a copy: the guard must be declared after the vector it wipes, so that it is
  // destroyed first, while the bytes still exist.
  std::vector<uint8_t>& bytes;
  ~WipeOnExit() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Lets unique_ptr close the module on every way out of RunRijndael, including the throws after it
// was opened.
struct McryptClose {
  void operator()(MCRYPT td) const { mcrypt_module_close(td); }
};

// One Rijndael-256 CBC pass over `data`, in place; `data` must be whole
// blocks. libmcrypt leaves a partial last block unencrypted and takes shorter
// keys without a word, so both are refused here before it sees them.
void RunRijndael(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<uint8_t> data, bool encrypt) {
  if (key.size() != kPassPhraseBlockBytes) Fail("the Rijndael-256 key must be 32 bytes");
  if (iv.size() != kPassPhraseBlockBytes) Fail("the initialisation vector must be 32 bytes");
  if (data.size() % kPassPhraseBlockBytes != 0) Fail("the data is not whole 32-byte blocks");
  if (data.size() > static_cast<std::size_t>(INT_MAX)) Fail("the data is too long for one cipher call");
  std::unique_ptr<std::remove_pointer_t<MCRYPT>, McryptClose> td(
      mcrypt_module_open(const_cast<char*>(kRijndael256), nullptr, const_cast<char*>(kCbc), nullptr));
  if (!td) Fail("the Rijndael-256 cipher is not available");
  // libmcrypt takes non-const key and IV buffers.
  uint8_t keyCopy[kPassPhraseBlockBytes];
  uint8_t ivCopy[kPassPhraseBlockBytes];
  std::copy(key.begin(), key.end(), keyCopy);
  std::copy(iv.begin(), iv.end(), ivCopy);
  const int started = mcrypt_generic_init(td.get(), keyCopy, static_cast<int>(sizeof keyCopy), ivCopy);
  // Wiped before the result is checked, because Fail would otherwise leave the key copy on the
  // stack.
  OPENSSL_cleanse(keyCopy, sizeof keyCopy);
  if (started < 0) Fail("the Rijndael-256 cipher could not start");
  int rc = 0;
  // Empty data counts as whole blocks and passes the checks above; the cipher call is skipped and
  // rc stays 0.
  if (!data.empty())
    rc = encrypt ? mcrypt_generic(td.get(), data.data(), static_cast<int>(data.size()))
                 : mdecrypt_generic(td.get(), data.data(), static_cast<int>(data.size()));
  // Runs before rc is examined, so the cipher is shut down after a failed pass too; td closes the
  // module afterwards.
  mcrypt_generic_deinit(td.get());
  if (rc != 0) Fail("the Rijndael-256 cipher failed");
}

}  // namespace

std::string Md5Hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1 || len != kMd5Bytes)
    Fail("MD5 is not available");
  std::string out;
  out.reserve(2 * len);
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: 0xAF becomes "AF".
    out.push_back(kHexDigits[digest[i] >> 4]);
    out.push_back(kHexDigits[digest[i] & 0x0F]);
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  return Md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> SecureRandomBytes(std::size_t count) {
  std::vector<uint8_t> out(count);
  if (count > static_cast<std::size_t>(INT_MAX)) Fail("too many random bytes asked for at once");
  // RAND_bytes reports success only with 1. A count of 0 skips the call and returns an empty
  // vector.
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
    Fail("the secure random generator has no bytes to give");
  return out;
}

// The same pass phrase, salt, iterations and length give the same key, so the salt can be stored
// but a change to the default iterations or length would make existing ciphertexts undecipherable.
std::vector<uint8_t> DerivePassPhraseKey(std::string_view passPhrase, std::span<const uint8_t> salt, int iterations,
                                         std::size_t length) {
  // OpenSSL derives from any salt; the key derivation is defined (and the
  // stored ciphertexts were made) only for salts of 8 bytes and more.
  if (salt.size() < kMinSaltBytes)
    Fail("the salt is " + std::to_string(salt.size()) + " bytes; it must be at least " + std::to_string(kMinSaltBytes));
  if (passPhrase.size() > static_cast<std::size_t>(INT_MAX) || salt.size() > static_cast<std::size_t>(INT_MAX) ||
      length > static_cast<std::size_t>(INT_MAX))
    Fail("the pass phrase or salt is too long");
  std::vector<uint8_t> key(length);
  if (PKCS5_PBKDF2_HMAC(passPhrase.data(), static_cast<int>(passPhrase.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha1(), static_cast<int>(length),
                        key.data()) != 1)
    Fail("the key derivation failed");
  return key;
}

std::vector<uint8_t> Rijndael256CbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                           std::span<const uint8_t> data) {
  // RunRijndael overwrites its buffer, so it gets a copy and the caller's data stays as it was. No
  // padding is added; the output is as long as the input.
  std::vector<uint8_t> out(data.begin(), data.end());
  RunRijndael(key, iv, out, true);
  return out;
}

std::vector<uint8_t> Rijndael256CbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                           std::span<const uint8_t> data) {
  // Any padding is still in the returned bytes; PassPhraseDecrypt strips its own.
  std::vector<uint8_t> out(data.begin(), data.end());
  RunRijndael(key, iv, out, false);
  return out;
}

std::vector<uint8_t> PassPhraseEncrypt(std::span<const uint8_t> plain, std::string_view passPhrase) {
  // Fresh salt and vector for each call, so encrypting one text twice gives different output.
  const std::vector<uint8_t> salt = SecureRandomBytes(kPassPhraseBlockBytes);
  const std::vector<uint8_t> iv = SecureRandomBytes(kPassPhraseBlockBytes);
  return PassPhraseEncrypt(plain, passPhrase, salt, iv);
}

std::vector<uint8_t> PassPhraseEncrypt(std::span<const uint8_t> plain, std::string_view passPhrase,
                                       std::span<const uint8_t> salt, std::span<const uint8_t> iv) {
  // Stricter than the 8 bytes key derivation accepts: decryption takes exactly the first 32 bytes
  // as the salt, so another length would shift everything after it.
  if (salt.size() != kPassPhraseBlockBytes) Fail("the salt must be 32 bytes");
  if (iv.size() != kPassPhraseBlockBytes) Fail("the initialisation vector must be 32 bytes");
  std::vector<uint8_t> key = DerivePassPhraseKey(passPhrase, salt);
  const WipeOnExit wipeKey{key};
  // salt + iv + the PKCS #7 padded text (1 to 32 bytes, each holding the
  // count; whole blocks gain one), encrypted where it stands: one buffer, and
  // no copy of the plaintext left behind.
  const std::size_t pad = kPassPhraseBlockBytes - plain.size() % kPassPhraseBlockBytes;
  std::vector<uint8_t> out;
  // Reserving the full size keeps the inserts from reallocating, which would leave plaintext in
  // freed memory. For 40 bytes, pad is 32 - 8 = 24 and the total 64 + 40 + 24 = 128.
  out.reserve(2 * kPassPhraseBlockBytes + plain.size() + pad);
  out.insert(out.end(), salt.begin(), salt.end());
  out.insert(out.end(), iv.begin(), iv.end());
  out.insert(out.end(), plain.begin(), plain.end());
  out.insert(out.end(), pad, static_cast<uint8_t>(pad));
  try {
    // Skips the first 64 bytes: salt and vector must stay readable for decryption.
    RunRijndael(key, iv, std::span<uint8_t>(out).subspan(2 * kPassPhraseBlockBytes), true);
  } catch (...) {
    // After a failure the buffer may still hold plaintext, so it is wiped before the error goes
    // on.
    OPENSSL_cleanse(out.data(), out.size());
    throw;
  }
  return out;
}

std::vector<uint8_t> PassPhraseDecrypt(std::span<const uint8_t> data, std::string_view passPhrase) {
  // The min keeps first() within short input. Under 8 bytes, key derivation rejects the salt; 40
  // bytes give a full salt, then the check below reports a vector of 8 bytes.
  const std::span<const uint8_t> salt = data.first(std::min(data.size(), kPassPhraseBlockBytes));
  std::vector<uint8_t> key = DerivePassPhraseKey(passPhrase, salt);
  const WipeOnExit wipeKey{key};
  if (data.size() < 2 * kPassPhraseBlockBytes)
    Fail("the initialisation vector is " + std::to_string(data.size() - salt.size()) + " bytes, not 32");
  const std::span<const uint8_t> iv = data.subspan(kPassPhraseBlockBytes, kPassPhraseBlockBytes);
  const std::span<const uint8_t> body = data.subspan(2 * kPassPhraseBlockBytes);
  // Padding adds at least one byte, so even an empty text encrypts to one block. This check also
  // makes plain.back() valid further down.
  if (body.empty()) Fail("the ciphertext holds no block");
  if (body.size() % kPassPhraseBlockBytes != 0)
    Fail("the ciphertext length (" + std::to_string(body.size()) + " bytes) is not whole 32-byte blocks");
  std::vector<uint8_t> plain(body.begin(), body.end());
  RunRijndael(key, iv, plain, false);
  const uint8_t pad = plain.back();
  bool valid = pad >= 1 && pad <= kPassPhraseBlockBytes;
  // A last byte of 3 requires the last three bytes all to be 3. The limit of 32 keeps the index
  // inside plain, which holds at least one block.
  for (std::size_t i = 0; valid && i < pad; ++i) valid = plain[plain.size() - 1 - i] == pad;
  if (!valid) {
    OPENSSL_cleanse(plain.data(), plain.size());
    Fail("the padding is invalid (wrong pass phrase or damaged data)");
  }
  // An empty text comes back as one block of 32 padding bytes, and 32 - 32 leaves an empty vector.
  plain.resize(plain.size() - pad);
  return plain;
}

}  // namespace engine
