// Text encodings. Text inside the engine is UTF-8 in std::string; these
// functions move it to and from the byte forms that files and peers use.
//
// Every decoder here is lenient: input that is not valid in its encoding
// never fails, each bad sequence becomes U+FFFD. For UTF-8 that is one U+FFFD
// per maximal subpart of an ill-formed sequence (the Unicode standard's
// recommended practice, also what browsers do), so "C3 28" gives U+FFFD "(".
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// The next code point of `text` from `pos` (advanced past it); an ill-formed
// subpart gives kReplacementCharacter. Precondition: pos < text.size().
char32_t NextCodePoint(std::string_view text, std::size_t& pos) noexcept;
// Appends the UTF-8 form of `cp` (a surrogate or a value beyond U+10FFFF
// appends U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);
// `bytes` as well-formed UTF-8: each ill-formed subpart replaced by U+FFFD.
// A leading byte-order mark stays, as the character U+FEFF.
std::string DecodeUtf8(std::span<const uint8_t> bytes);
std::string DecodeUtf8(std::string_view bytes);

enum class TextEncodingKind { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Ascii };

// One encoding with or without its byte-order mark. Immutable; the
// predefined ones are shared for the whole process.
class TextEncoding {
 public:
  TextEncoding(TextEncodingKind kind, bool writesMark) : kind_(kind), writesMark_(writesMark) {}

  TextEncodingKind kind() const noexcept { return kind_; }
  // The encoding's registered name: "utf-8", "utf-16", "utf-16BE", "utf-32",
  // "utf-32BE", "us-ascii".
  std::string name() const;
  // The mark this encoding writes at the start of a file (empty for none).
  std::vector<uint8_t> preamble() const;
  // UTF-8 text in this encoding, without the mark. Ill-formed input is taken
  // as DecodeUtf8 takes it; ASCII writes '?' for every code point above U+007F.
  std::vector<uint8_t> Encode(std::string_view text) const;
  // Bytes in this encoding as UTF-8 text; a mark at the start is not removed
  // (see DecodeText for that). ASCII reads every byte above 0x7F as '?'.
  std::string Decode(std::span<const uint8_t> bytes) const;

  // The predefined encodings; each call gives the same object.
  static const std::shared_ptr<TextEncoding>& UTF8();        // with a mark
  static const std::shared_ptr<TextEncoding>& UTF8NoMark();  // without
  static const std::shared_ptr<TextEncoding>& Unicode();     // UTF-16 LE, with a mark
  static const std::shared_ptr<TextEncoding>& BigEndianUnicode();
  static const std::shared_ptr<TextEncoding>& UTF32();  // UTF-32 LE, with a mark
  static const std::shared_ptr<TextEncoding>& ASCII();

 private:
  TextEncodingKind kind_;
  bool writesMark_;
};

// A whole text file's bytes as text: a leading byte-order mark picks the
// encoding and is dropped (EF BB BF UTF-8, FF FE 00 00 UTF-32 LE, FF FE
// UTF-16 LE, FE FF UTF-16 BE, 00 00 FE FF UTF-32 BE, tested in this order);
// without one the bytes are decoded with `fallback`.
std::string DecodeText(std::span<const uint8_t> bytes, const TextEncoding& fallback);

// The ASCII form of UTF-8 text: each code point above U+007F (a pair of
// surrogates is one code point) becomes '?'.
std::string ToAscii(std::string_view text);

}  // namespace engine
