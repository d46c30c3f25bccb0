// MD5 digests and pass-phrase encryption of texts for scripts. Scripts reach
// it as Vesko.StringCipher.
//
// The ciphertext is Base64 of salt (32 random bytes), initialisation vector
// (32 random bytes) and Rijndael-256 CBC of the UTF-8 text, PKCS #7 padded,
// under a key from PBKDF2-HMAC-SHA1 (1000 rounds) of the pass phrase. There is
// no integrity tag: a wrong pass phrase fails on the padding nearly always,
// and about once in 256 yields meaningless text. The format stays so because
// stored ciphertexts use it. Every failure throws. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/script/binding.h"

namespace vesko {

class StringCipher final {
 public:
  StringCipher() = delete;

  static constexpr int Keysize = 256;  // bits of salt, IV, key and block
  static constexpr int DerivationIterations = 1000;

  // 32 uppercase hexadecimal digits of the MD5 of the text's ASCII form (each
  // character above U+007F counts as "?").
  static std::string CreateMD5(std::optional<std::string> input);
  static std::string Encrypt(std::optional<std::string> plainText, std::optional<std::string> passPhrase);
  static std::string Decrypt(std::optional<std::string> cipherText, std::optional<std::string> passPhrase);
};

}  // namespace vesko

ENGINE_SCRIPT_STATIC(vesko::StringCipher, "Vesko.StringCipher")
