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

struct McryptClose {
  void operator()(MCRYPT td) const { mcrypt_module_close(td); }
};

// One Rijndael-256 CBC pass; `data` must be whole blocks. libmcrypt leaves a
// partial last block unencrypted and takes shorter keys without a word, so
// both are refused here before it sees them.
std::vector<uint8_t> RunRijndael(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                 std::span<const uint8_t> data, bool encrypt) {
  if (key.size() != kPassPhraseBlockBytes) Fail("the Rijndael-256 key must be 32 bytes");
  if (iv.size() != kPassPhraseBlockBytes) Fail("the initialisation vector must be 32 bytes");
  if (data.size() % kPassPhraseBlockBytes != 0) Fail("the data is not whole 32-byte blocks");
  if (data.size() > static_cast<std::size_t>(INT_MAX)) Fail("the data is too long for one cipher call");
  std::unique_ptr<std::remove_pointer_t<MCRYPT>, McryptClose> td(
      mcrypt_module_open(const_cast<char*>(kRijndael256), nullptr, const_cast<char*>(kCbc), nullptr));
  if (!td) Fail("the Rijndael-256 cipher is not available");
  std::vector<uint8_t> keyCopy(key.begin(), key.end());
  std::vector<uint8_t> ivCopy(iv.begin(), iv.end());
  if (mcrypt_generic_init(td.get(), keyCopy.data(), static_cast<int>(keyCopy.size()), ivCopy.data()) < 0)
    Fail("the Rijndael-256 cipher could not start");
  std::vector<uint8_t> out(data.begin(), data.end());
  int rc = 0;
  if (!out.empty())
    rc = encrypt ? mcrypt_generic(td.get(), out.data(), static_cast<int>(out.size()))
                 : mdecrypt_generic(td.get(), out.data(), static_cast<int>(out.size()));
  mcrypt_generic_deinit(td.get());
  OPENSSL_cleanse(keyCopy.data(), keyCopy.size());
  if (rc != 0) Fail("the Rijndael-256 cipher failed");
  return out;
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
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
    Fail("the secure random generator has no bytes to give");
  return out;
}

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
  return RunRijndael(key, iv, data, true);
}

std::vector<uint8_t> Rijndael256CbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                           std::span<const uint8_t> data) {
  return RunRijndael(key, iv, data, false);
}

std::vector<uint8_t> PassPhraseEncrypt(std::span<const uint8_t> plain, std::string_view passPhrase) {
  const std::vector<uint8_t> salt = SecureRandomBytes(kPassPhraseBlockBytes);
  const std::vector<uint8_t> iv = SecureRandomBytes(kPassPhraseBlockBytes);
  return PassPhraseEncrypt(plain, passPhrase, salt, iv);
}

std::vector<uint8_t> PassPhraseEncrypt(std::span<const uint8_t> plain, std::string_view passPhrase,
                                       std::span<const uint8_t> salt, std::span<const uint8_t> iv) {
  if (salt.size() != kPassPhraseBlockBytes) Fail("the salt must be 32 bytes");
  std::vector<uint8_t> key = DerivePassPhraseKey(passPhrase, salt);
  // PKCS #7: 1 to 32 bytes, each holding the count; whole blocks gain one.
  const std::size_t pad = kPassPhraseBlockBytes - plain.size() % kPassPhraseBlockBytes;
  std::vector<uint8_t> padded;
  padded.reserve(plain.size() + pad);
  padded.assign(plain.begin(), plain.end());
  padded.insert(padded.end(), pad, static_cast<uint8_t>(pad));
  std::vector<uint8_t> body = Rijndael256CbcEncrypt(key, iv, padded);
  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(padded.data(), padded.size());
  std::vector<uint8_t> out;
  out.reserve(2 * kPassPhraseBlockBytes + body.size());
  out.insert(out.end(), salt.begin(), salt.end());
  out.insert(out.end(), iv.begin(), iv.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> PassPhraseDecrypt(std::span<const uint8_t> data, std::string_view passPhrase) {
  const std::span<const uint8_t> salt = data.first(std::min(data.size(), kPassPhraseBlockBytes));
  std::vector<uint8_t> key = DerivePassPhraseKey(passPhrase, salt);
  if (data.size() < 2 * kPassPhraseBlockBytes)
    Fail("the initialisation vector is " + std::to_string(data.size() - salt.size()) + " bytes, not 32");
  const std::span<const uint8_t> iv = data.subspan(kPassPhraseBlockBytes, kPassPhraseBlockBytes);
  const std::span<const uint8_t> body = data.subspan(2 * kPassPhraseBlockBytes);
  if (body.empty()) Fail("the ciphertext holds no block");
  if (body.size() % kPassPhraseBlockBytes != 0)
    Fail("the ciphertext length (" + std::to_string(body.size()) + " bytes) is not whole 32-byte blocks");
  std::vector<uint8_t> plain = Rijndael256CbcDecrypt(key, iv, body);
  OPENSSL_cleanse(key.data(), key.size());
  const uint8_t pad = plain.back();
  bool valid = pad >= 1 && pad <= kPassPhraseBlockBytes;
  for (std::size_t i = 0; valid && i < pad; ++i) valid = plain[plain.size() - 1 - i] == pad;
  if (!valid) {
    OPENSSL_cleanse(plain.data(), plain.size());
    Fail("the padding is invalid (wrong pass phrase or damaged data)");
  }
  plain.resize(plain.size() - pad);
  return plain;
}

}  // namespace engine
