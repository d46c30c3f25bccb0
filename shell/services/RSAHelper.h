// RSA for scripts: 1024-bit key pairs as XML key texts, and RSAES-PKCS1-v1_5
// encryption of byte arrays and texts. Scripts reach it as Vesko.RSAHelper.
//
// Every call loads the key text it is given into a key of its own, so no
// call depends on an earlier one. The key size and the padding stay as they
// are because stored key texts and peers use them. Every failure throws: a
// key text that is absent, not XML or lacks Modulus or Exponent, data longer
// than the key takes, a ciphertext that does not decrypt. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/binding.h"

namespace vesko {

class RSAHelper final {
 public:
  RSAHelper() = delete;
  using Bytes = std::shared_ptr<std::vector<uint8_t>>;

  // [0] the private key text, [1] the public key text, of a new pair.
  static std::shared_ptr<std::vector<std::string>> GenerateKey();
  static Bytes Encrypt(std::optional<std::string> publicKey, Bytes data);
  // Needs D in the key text.
  static Bytes Decrypt(std::optional<std::string> privateKey, Bytes data);
  static std::string EncryptString(std::optional<std::string> publicKey, std::optional<std::string> data);
  static std::string DecryptString(std::optional<std::string> privateKey, std::optional<std::string> base64);
};

}  // namespace vesko

ENGINE_SCRIPT_STATIC(vesko::RSAHelper, "Vesko.RSAHelper")
