/*
 * Converts text between UTF-8 strings and the byte forms of UTF-8, UTF-16, UTF-32 and ASCII, one
 * code point at a time. NextCodePoint reads UTF-8 and AppendUtf8 writes it; the other coders are
 * built around these two. Bad input is never reported but replaced, and AppendUtf8 refuses
 * surrogates and oversized values, so what the decoders return is well-formed. TextEncoding picks
 * the coder by its kind and leaves byte-order marks in place, while DecodeText looks for a mark,
 * drops it and falls back to a given encoding.
 */
#include "platform/data/text.h"

#include <initializer_list>

namespace engine {

namespace {

constexpr uint8_t kContinuationLow = 0x80;
constexpr uint8_t kContinuationHigh = 0xBF;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
// Splits the surrogate range: D800 to DBFF come first in a pair, and DC00 (this value plus one) to
// DFFF come second.
constexpr char32_t kHighSurrogateLast = 0xDBFF;
constexpr char kAsciiReplacement = '?';
constexpr uint8_t kAsciiMax = 0x7F;

bool IsSurrogate(char32_t cp) { return cp >= kSurrogateFirst && cp <= kSurrogateLast; }

// Well-formed UTF-8 by the standard's table: for each lead byte, the number
// of continuation bytes and the allowed range of the first one.
struct LeadInfo {
  // -1 marks a byte that cannot start a sequence.
  int continuations;
  // These bounds hold for the first continuation byte only; later ones may be anything from 80 to
  // BF.
  uint8_t firstLow;
  uint8_t firstHigh;
};

// The narrow cases E0 and ED must be tested before the general E1 to EF range, which contains ED.
// Bytes that fall through are stray continuations (80 to BF), C0 and C1, which could only start
// overlong forms, and F5 to FF, which lie beyond U+10FFFF.
LeadInfo LeadOf(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, kContinuationLow, kContinuationHigh};
  // A second byte below A0 would spell a value under U+0800, which has a shorter form.
  if (b == 0xE0) return {2, 0xA0, kContinuationHigh};
  if (b == 0xED) return {2, kContinuationLow, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {2, kContinuationLow, kContinuationHigh};
  // A second byte below 90 would spell a value under U+10000, which fits in three bytes.
  if (b == 0xF0) return {3, 0x90, kContinuationHigh};
  if (b >= 0xF1 && b <= 0xF3) return {3, kContinuationLow, kContinuationHigh};
  if (b == 0xF4) return {3, kContinuationLow, 0x8F};  // up to U+10FFFF
  return {-1, 0, 0};
}

// The lead byte's share of the code point: five, four or three low bits for one, two or three
// continuation bytes. E2 has two, so it gives 2.
char32_t LeadBits(uint8_t b, int continuations) {
  switch (continuations) {
    case 1:
      return b & 0x1F;
    case 2:
      return b & 0x0F;
    default:
      return b & 0x07;
  }
}

// U+20AC is written as 20 AC when big and as AC 20 otherwise.
void PutUnit16(std::vector<uint8_t>& out, uint16_t u, bool big) {
  const auto hi = static_cast<uint8_t>(u >> 8);
  const auto lo = static_cast<uint8_t>(u & 0xFF);
  if (big) {
    out.push_back(hi);
    out.push_back(lo);
  } else {
    out.push_back(lo);
    out.push_back(hi);
  }
}

void PutUnit32(std::vector<uint8_t>& out, char32_t u, bool big) {
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                  static_cast<uint8_t>(u >> 24)};
  if (big)
    for (int i = 3; i >= 0; --i) out.push_back(b[i]);
  else
    for (int i = 0; i < 4; ++i) out.push_back(b[i]);
}

// Joins surrogate pairs and turns each unpaired surrogate into one U+FFFD.
std::string DecodeUtf16(std::span<const uint8_t> bytes, bool big) {
  std::string out;
  // Only a first guess: a two-byte unit can need three bytes in UTF-8, and the string then grows.
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unitAt = [&](std::size_t i) -> char32_t {
    const uint8_t a = bytes[2 * i];
    const uint8_t b = bytes[2 * i + 1];
    return big ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unitAt(i);
    // The bound on i + 1 keeps a high surrogate in the last unit from reading past the end; it is
    // replaced below.
    if (u >= kSurrogateFirst && u <= kHighSurrogateLast && i + 1 < units) {
      const char32_t low = unitAt(i + 1);
      if (low > kHighSurrogateLast && low <= kSurrogateLast) {
        // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = U+1F600.
        AppendUtf8(out, 0x10000 + ((u - kSurrogateFirst) << 10) + (low - (kHighSurrogateLast + 1)));
        ++i;
        continue;
      }
    }
    // The unit after an unpaired high surrogate has not been consumed, so D83D 0041 gives U+FFFD
    // and then "A".
    AppendUtf8(out, IsSurrogate(u) ? kReplacementCharacter : u);
  }
  // An odd last byte is half a unit and counts as one bad sequence.
  if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacementCharacter);
  return out;
}

std::string DecodeUtf32(std::span<const uint8_t> bytes, bool big) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 4;
  for (std::size_t i = 0; i < units; ++i) {
    const uint8_t* p = bytes.data() + 4 * i;
    // Widened to char32_t before the shift, because a byte of 80 or more shifted by 24 as an int
    // would reach the sign bit.
    const char32_t u = big ? (char32_t{p[0]} << 24) | (char32_t{p[1]} << 16) | (char32_t{p[2]} << 8) | p[3]
                           : (char32_t{p[3]} << 24) | (char32_t{p[2]} << 16) | (char32_t{p[1]} << 8) | p[0];
    AppendUtf8(out, u);  // surrogates and values beyond U+10FFFF become U+FFFD
  }
  // One to three bytes left over give a single U+FFFD together.
  if (bytes.size() % 4 != 0) AppendUtf8(out, kReplacementCharacter);
  return out;
}

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
  if (bytes.size() < mark.size()) return false;
  std::size_t i = 0;
  for (uint8_t m : mark)
    if (bytes[i++] != m) return false;
  return true;
}

}  // namespace

// Takes at least one byte on each call, so loops that run until the end of the text finish. E2 82
// AC gives 2, then 0x82, then 0x20AC. A broken sequence takes only the bytes that fitted: E2 82 41
// gives U+FFFD for two bytes, and "A" is read by the next call.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) noexcept {
  const auto b = static_cast<uint8_t>(text[pos++]);
  if (b <= kAsciiMax) return b;
  const LeadInfo lead = LeadOf(b);
  if (lead.continuations < 0) return kReplacementCharacter;
  char32_t cp = LeadBits(b, lead.continuations);
  for (int k = 0; k < lead.continuations; ++k) {
    // Text that ends inside a sequence gives one U+FFFD for all the bytes of it read so far.
    if (pos >= text.size()) return kReplacementCharacter;
    const auto c = static_cast<uint8_t>(text[pos]);
    const uint8_t low = k == 0 ? lead.firstLow : kContinuationLow;
    const uint8_t high = k == 0 ? lead.firstHigh : kContinuationHigh;
    // The byte that breaks the sequence is not consumed: it starts the next one.
    if (c < low || c > high) return kReplacementCharacter;
    cp = (cp << 6) | (c & 0x3F);
    ++pos;
  }
  // No check for overlong forms, surrogates or the upper limit is needed here, since the bounds
  // from LeadOf have already ruled them out.
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so a bad value is written as the three bytes of U+FFFD.
  if (IsSurrogate(cp) || cp > kMaxCodePoint) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string DecodeUtf8(std::string_view bytes) {
  std::string out;
  // Clean text fits exactly; a single bad byte turns into three, so damaged text can outgrow this.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Runs of ASCII are the common case: copy them through.
    const std::size_t start = pos;
    while (pos < bytes.size() && static_cast<uint8_t>(bytes[pos]) <= kAsciiMax) ++pos;
    out.append(bytes.data() + start, pos - start);
    // The run above stopped either at the end or at a byte above 7F; the test keeps
    // NextCodePoint's precondition.
    if (pos < bytes.size()) AppendUtf8(out, NextCodePoint(bytes, pos));
  }
  return out;
}

std::string DecodeUtf8(std::span<const uint8_t> bytes) {
  return DecodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TextEncoding::name() const {
  switch (kind_) {
    case TextEncodingKind::Utf8:
      return "utf-8";
    case TextEncodingKind::Utf16LE:
      return "utf-16";
    case TextEncodingKind::Utf16BE:
      return "utf-16BE";
    case TextEncodingKind::Utf32LE:
      return "utf-32";
    case TextEncodingKind::Utf32BE:
      return "utf-32BE";
    case TextEncodingKind::Ascii:
      return "us-ascii";
  }
  // Reached only by a kind_ outside the enumeration.
  return {};
}

// Encodes U+FEFF, given here as UTF-8, so each kind yields its own mark: FF FE for UTF-16 LE, 00
// 00 FE FF for UTF-32 BE. ASCII is left out because it would write "?".
std::vector<uint8_t> TextEncoding::preamble() const {
  if (!writesMark_ || kind_ == TextEncodingKind::Ascii) return {};
  return Encode(std::string_view("\xEF\xBB\xBF"));
}

std::vector<uint8_t> TextEncoding::Encode(std::string_view text) const {
  std::vector<uint8_t> out;
  if (kind_ == TextEncodingKind::Utf8) {
    // UTF-8 to UTF-8 still goes through the decoder, so ill-formed input is not passed on.
    const std::string clean = DecodeUtf8(text);
    return std::vector<uint8_t>(clean.begin(), clean.end());
  }
  out.reserve(kind_ == TextEncodingKind::Ascii ? text.size() : text.size() * 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = NextCodePoint(text, pos);
    switch (kind_) {
      case TextEncodingKind::Ascii:
        out.push_back(cp <= kAsciiMax ? static_cast<uint8_t>(cp) : static_cast<uint8_t>(kAsciiReplacement));
        break;
      case TextEncodingKind::Utf16LE:
      case TextEncodingKind::Utf16BE: {
        const bool big = kind_ == TextEncodingKind::Utf16BE;
        if (cp >= 0x10000) {
          // The reverse of the pairing in DecodeUtf16: U+1F600 leaves 0xF600, whose upper ten bits
          // 0x3D give D83D and whose lower ten 0x200 give DE00.
          const char32_t v = cp - 0x10000;
          PutUnit16(out, static_cast<uint16_t>(kSurrogateFirst + (v >> 10)), big);
          PutUnit16(out, static_cast<uint16_t>(kHighSurrogateLast + 1 + (v & 0x3FF)), big);
        } else {
          PutUnit16(out, static_cast<uint16_t>(cp), big);
        }
        break;
      }
      case TextEncodingKind::Utf32LE:
      case TextEncodingKind::Utf32BE:
        PutUnit32(out, cp, kind_ == TextEncodingKind::Utf32BE);
        break;
      // Dealt with before the loop; listed so that the switch names each kind.
      case TextEncodingKind::Utf8:
        break;
    }
  }
  return out;
}

std::string TextEncoding::Decode(std::span<const uint8_t> bytes) const {
  switch (kind_) {
    case TextEncodingKind::Utf8:
      return DecodeUtf8(bytes);
    case TextEncodingKind::Utf16LE:
      return DecodeUtf16(bytes, false);
    case TextEncodingKind::Utf16BE:
      return DecodeUtf16(bytes, true);
    case TextEncodingKind::Utf32LE:
      return DecodeUtf32(bytes, false);
    case TextEncodingKind::Utf32BE:
      return DecodeUtf32(bytes, true);
    case TextEncodingKind::Ascii: {
      // Starts as all "?", so the loop only has to copy the bytes that are ASCII.
      std::string out(bytes.size(), kAsciiReplacement);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] <= kAsciiMax) out[i] = static_cast<char>(bytes[i]);
      return out;
    }
  }
  return {};
}

// Each function builds its object on the first call and then returns a reference to that one
// pointer. C++ makes the initialization of a local static thread-safe, so first calls may race.
#define ENGINE_PREDEFINED_ENCODING(Name, Kind, Mark)                                           \
  const std::shared_ptr<TextEncoding>& TextEncoding::Name() {                                  \
    static const std::shared_ptr<TextEncoding> e = std::make_shared<TextEncoding>(Kind, Mark); \
    return e;                                                                                  \
  }
ENGINE_PREDEFINED_ENCODING(UTF8, TextEncodingKind::Utf8, true)
ENGINE_PREDEFINED_ENCODING(UTF8NoMark, TextEncodingKind::Utf8, false)
ENGINE_PREDEFINED_ENCODING(Unicode, TextEncodingKind::Utf16LE, true)
ENGINE_PREDEFINED_ENCODING(BigEndianUnicode, TextEncodingKind::Utf16BE, true)
ENGINE_PREDEFINED_ENCODING(UTF32, TextEncodingKind::Utf32LE, true)
ENGINE_PREDEFINED_ENCODING(ASCII, TextEncodingKind::Ascii, false)
#undef ENGINE_PREDEFINED_ENCODING

std::string DecodeText(std::span<const uint8_t> bytes, const TextEncoding& fallback) {
  // UTF-32 LE before UTF-16 LE: its mark begins with the UTF-16 one.
  if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) return DecodeUtf8(bytes.subspan(3));
  // UTF-16 LE text that has a mark and then starts with U+0000 has the same four bytes and is read
  // as UTF-32.
  if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return DecodeUtf32(bytes.subspan(4), false);
  if (StartsWith(bytes, {0xFF, 0xFE})) return DecodeUtf16(bytes.subspan(2), false);
  if (StartsWith(bytes, {0xFE, 0xFF})) return DecodeUtf16(bytes.subspan(2), true);
  if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return DecodeUtf32(bytes.subspan(4), true);
  return fallback.Decode(bytes);
}

// An ill-formed subpart also becomes one "?", because NextCodePoint reports it as U+FFFD.
std::string ToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = NextCodePoint(text, pos);
    out.push_back(cp <= kAsciiMax ? static_cast<char>(cp) : kAsciiReplacement);
  }
  return out;
}

}  // namespace engine
