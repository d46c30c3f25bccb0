/*
 * Hashes texts with MD5 and encrypts or decrypts them under a pass phrase, with Base64 as the text
 * form of the encrypted bytes. The engine's pass-phrase functions do the cryptographic work; this
 * code checks the arguments and converts between texts and bytes.
 */
#include "shell/services/StringCipher.h"

#include <stdexcept>

#include "platform/data/base64.h"
#include "platform/data/cipher.h"
#include "platform/data/text.h"

namespace vesko {

// These constants must match the engine's own values; a change on one side alone stops the build.
static_assert(StringCipher::Keysize == engine::kPassPhraseKeyBits);
static_assert(StringCipher::DerivationIterations == engine::kPassPhraseIterations);

namespace {

const std::string& RequireText(const std::optional<std::string>& s, const char* function, const char* what) {
  if (!s) throw std::invalid_argument(std::string("StringCipher.") + function + ": the " + what + " is absent");
  return *s;
}

}  // namespace

std::string StringCipher::CreateMD5(std::optional<std::string> input) {
  // The hash covers the ASCII form of the text, not its original bytes.
  return engine::Md5Hex(engine::ToAscii(RequireText(input, "CreateMD5", "text")));
}

std::string StringCipher::Encrypt(std::optional<std::string> plainText, std::optional<std::string> passPhrase) {
  const std::string& plain = RequireText(plainText, "Encrypt", "text");
  const std::string& phrase = RequireText(passPhrase, "Encrypt", "pass phrase");
  return engine::EncodeBase64(
      engine::PassPhraseEncrypt({reinterpret_cast<const uint8_t*>(plain.data()), plain.size()}, phrase));
}

std::string StringCipher::Decrypt(std::optional<std::string> cipherText, std::optional<std::string> passPhrase) {
  const std::string& text = RequireText(cipherText, "Decrypt", "text");
  const std::string& phrase = RequireText(passPhrase, "Decrypt", "pass phrase");
  // Not Base64: fails before anything else.
  const std::vector<uint8_t> data = engine::DecodeBase64(text);
  // Mirrors Encrypt: Base64 is undone first, then the encryption, and the plain bytes are read as
  // UTF-8 last.
  return engine::DecodeUtf8(engine::PassPhraseDecrypt(data, phrase));
}

}  // namespace vesko
