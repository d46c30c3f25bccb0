// Base64 of RFC 4648 section 4: the standard alphabet, "=" padding, one line.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A text that is not Base64; what() says where and why.
class Base64Error : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

std::string EncodeBase64(std::span<const uint8_t> bytes);
// Skips spaces, tabs, carriage returns and line feeds anywhere. Throws
// Base64Error for any other character outside the alphabet, an "=" anywhere
// but the last one or two places, or a length that is not a multiple of 4
// once the white space is skipped.
std::vector<uint8_t> DecodeBase64(std::string_view text);

}  // namespace engine
