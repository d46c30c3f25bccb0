// Hashes, random bytes, key derivation and the Rijndael-256 pass-phrase
// cipher: salt (32) + initialisation vector (32) + CBC ciphertext, PKCS #7
// padded to 32-byte blocks, key by PBKDF2-HMAC-SHA1 (1000 rounds). No
// integrity tag: only the padding is checked on decryption, so a wrong pass
// phrase passes about once in 256 tries and yields meaningless bytes.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class CipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// MD5 of the bytes as 32 uppercase hexadecimal digits.
std::string Md5Hex(std::span<const uint8_t> bytes);
std::string Md5Hex(std::string_view bytes);

// Bytes from the cryptographically secure generator; throws CipherError
// when it has none to give.
std::vector<uint8_t> SecureRandomBytes(std::size_t count);

inline constexpr int kPassPhraseKeyBits = 256;
inline constexpr std::size_t kPassPhraseBlockBytes = kPassPhraseKeyBits / 8;  // salt, IV, key and block
inline constexpr int kPassPhraseIterations = 1000;
// The salt PBKDF2 is defined for at least.
inline constexpr std::size_t kMinSaltBytes = 8;

// PBKDF2 with HMAC-SHA1. Throws CipherError for a salt under 8 bytes.
std::vector<uint8_t> DerivePassPhraseKey(std::string_view passPhrase, std::span<const uint8_t> salt,
                                         int iterations = kPassPhraseIterations,
                                         std::size_t length = kPassPhraseBlockBytes);

// Rijndael with a 256-bit block and key (not AES) in CBC mode. `data` must
// be whole blocks; key and iv 32 bytes each.
std::vector<uint8_t> Rijndael256CbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                           std::span<const uint8_t> data);
std::vector<uint8_t> Rijndael256CbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                           std::span<const uint8_t> data);

// salt + iv + ciphertext of `plain` (bytes) under `passPhrase` (UTF-8).
std::vector<uint8_t> PassPhraseEncrypt(std::span<const uint8_t> plain, std::string_view passPhrase);
// The same with the given salt and initialisation vector (32 bytes each).
std::vector<uint8_t> PassPhraseEncrypt(std::span<const uint8_t> plain, std::string_view passPhrase,
                                       std::span<const uint8_t> salt, std::span<const uint8_t> iv);
// The plaintext bytes. Throws CipherError for a salt under 8 bytes, an
// initialisation vector that is not 32 bytes, no ciphertext block or a
// length that is not whole blocks, and for invalid padding.
std::vector<uint8_t> PassPhraseDecrypt(std::span<const uint8_t> data, std::string_view passPhrase);

}  // namespace engine
