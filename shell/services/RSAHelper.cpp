/*
 * Generates RSA key pairs as XML texts and encrypts or decrypts with a key text passed in. Each
 * operation parses its key first and only then checks the data, so when both are bad the key error
 * is the one reported. The string forms wrap the same key operations: text bytes are encrypted and
 * written as Base64, and decryption undoes these steps in reverse order.
 */
#include "shell/services/RSAHelper.h"

#include <stdexcept>

#include "platform/data/base64.h"
#include "platform/data/rsa.h"
#include "platform/data/text.h"

namespace vesko {

namespace {

engine::RsaKey LoadKey(const std::optional<std::string>& keyText, const char* function) {
  if (!keyText) throw std::invalid_argument(std::string("RSAHelper.") + function + ": the key text is absent");
  return engine::RsaKey::FromXml(*keyText);
}

const std::vector<uint8_t>& RequireBytes(const RSAHelper::Bytes& data, const char* function) {
  if (!data) throw std::invalid_argument(std::string("RSAHelper.") + function + ": the byte array is absent");
  return *data;
}

// Only an absent text is refused here; an empty one passes through.
const std::string& RequireText(const std::optional<std::string>& s, const char* function) {
  if (!s) throw std::invalid_argument(std::string("RSAHelper.") + function + ": the text is absent");
  return *s;
}

}  // namespace

std::shared_ptr<std::vector<std::string>> RSAHelper::GenerateKey() {
  const engine::RsaKey key = engine::RsaKey::Generate(engine::RsaKey::kDefaultBits);
  // Both texts come from the same key object, so they always form a matching pair.
  return std::make_shared<std::vector<std::string>>(std::vector<std::string>{key.ToXml(true), key.ToXml(false)});
}

RSAHelper::Bytes RSAHelper::Encrypt(std::optional<std::string> publicKey, Bytes data) {
  const engine::RsaKey key = LoadKey(publicKey, "Encrypt");
  // The result is a new array; the caller's input is only read.
  return std::make_shared<std::vector<uint8_t>>(key.Encrypt(RequireBytes(data, "Encrypt")));
}

RSAHelper::Bytes RSAHelper::Decrypt(std::optional<std::string> privateKey, Bytes data) {
  const engine::RsaKey key = LoadKey(privateKey, "Decrypt");
  return std::make_shared<std::vector<uint8_t>>(key.Decrypt(RequireBytes(data, "Decrypt")));
}

std::string RSAHelper::EncryptString(std::optional<std::string> publicKey, std::optional<std::string> data) {
  const engine::RsaKey key = LoadKey(publicKey, "EncryptString");
  const std::string& text = RequireText(data, "EncryptString");
  // The view borrows the bytes of `data`, which outlives the call. With a 1024-bit key the
  // ciphertext is 128 bytes, hence 172 Base64 characters, and PKCS#1 v1.5 padding leaves room for
  // at most 117 bytes of text, counted in bytes and not characters.
  return engine::EncodeBase64(key.Encrypt({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

std::string RSAHelper::DecryptString(std::optional<std::string> privateKey, std::optional<std::string> base64) {
  const engine::RsaKey key = LoadKey(privateKey, "DecryptString");
  const std::vector<uint8_t> cipher = engine::DecodeBase64(RequireText(base64, "DecryptString"));
  return engine::DecodeUtf8(key.Decrypt(cipher));
}

}  // namespace vesko
