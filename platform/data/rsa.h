// RSA keys in the XML key-text form ("<RSAKeyValue><Modulus>...") and
// RSAES-PKCS1-v1_5 encryption, by OpenSSL.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A key text that cannot be loaded, data that does not fit the key, or a
// ciphertext that does not decrypt.
class RsaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RsaKey {
 public:
  static constexpr int kDefaultBits = 1024;
  static constexpr unsigned kPublicExponent = 65537;
  // PKCS #1 v1.5 padding takes at least this many bytes of a block.
  static constexpr std::size_t kPaddingOverhead = 11;

  // A new key pair of `bits` bits, public exponent 65537.
  static RsaKey Generate(int bits = kDefaultBits);
  // Loads a key text. Elements are found by name anywhere below the root;
  // white space inside values is skipped; Modulus and Exponent are required,
  // P, Q, DP, DQ, InverseQ and D optional (CRT parts are used only when all
  // five are there). Throws RsaError naming what is wrong.
  static RsaKey FromXml(std::string_view text);

  RsaKey(RsaKey&&) noexcept;
  RsaKey& operator=(RsaKey&&) noexcept;
  ~RsaKey();

  // One line, no declaration: Modulus, Exponent and, with `includePrivate`,
  // P, Q, DP, DQ, InverseQ, D. Modulus and Exponent without leading zero
  // bytes, D padded to the modulus length, the CRT parts to half of it.
  // Throws RsaError when private parts are asked of a public key.
  std::string ToXml(bool includePrivate) const;

  // The modulus length in bytes.
  std::size_t size() const noexcept { return size_; }
  bool hasPrivateKey() const noexcept { return hasPrivate_; }

  // At most size() - 11 bytes in; size() bytes out, random padding.
  std::vector<uint8_t> Encrypt(std::span<const uint8_t> data) const;
  // At most size() bytes in; needs the private exponent.
  std::vector<uint8_t> Decrypt(std::span<const uint8_t> data) const;

 private:
  struct Impl;
  RsaKey(std::unique_ptr<Impl> impl, std::size_t size, bool hasPrivate);
  std::unique_ptr<Impl> impl_;
  std::size_t size_ = 0;
  bool hasPrivate_ = false;
};

}  // namespace engine
