#include "shell/services/HsvColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesko {

namespace {
constexpr int kDecimals = 2;
// Enough fractional digits that the digit after the second decimal is exact:
// a run of nines long enough to carry into it cannot occur in a double.
constexpr int kExactDigits = 60;

}  // namespace

std::string FormatFixed2(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // The C library writes the exact binary value; round its decimal digits
  // by hand so that halves go away from zero.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", kExactDigits, value);
  std::string digits(buf);
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  const size_t dot = digits.find('.');
  const bool roundUp = digits[dot + 1 + kDecimals] >= '5';
  std::string kept = digits.substr(0, dot) + digits.substr(dot + 1, kDecimals);
  bool carry = roundUp;
  for (size_t i = kept.size(); carry && i > 0; --i) {
    carry = kept[i - 1] == '9';
    kept[i - 1] = carry ? '0' : static_cast<char>(kept[i - 1] + 1);
  }
  if (carry) kept.insert(kept.begin(), '1');
  std::string out = kept.substr(0, kept.size() - kDecimals) + "." + kept.substr(kept.size() - kDecimals);
  return negative ? "-" + out : out;
}

std::string HsvColor::ToString() const {
  return "{" + FormatFixed2(H) + "," + FormatFixed2(S) + "," + FormatFixed2(V) + "}";
}

}  // namespace vesko
