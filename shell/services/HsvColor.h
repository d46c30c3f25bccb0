// A hue-saturation-value colour record (HSVUtil converts). Not
// script-visible.
#pragma once

#include <string>

#include "platform/math/math.h"

namespace vesko {

struct HsvColor {
  double H = 0;  // degrees; ConvertRgbToHsv gives 0 <= H < 360
  double S = 0;  // 0 to 1
  double V = 0;  // 0 to 1

  HsvColor() = default;
  HsvColor(double h, double s, double v) : H(h), S(s), V(v) {}

  // H / 360 in single precision (H narrowed first); writing stores value * 360.
  float normalizedH() const { return static_cast<float>(H) / 360.0f; }
  void SetNormalizedH(float value) { H = static_cast<double>(value) * 360.0; }
  float normalizedS() const { return static_cast<float>(S); }
  void SetNormalizedS(float value) { S = value; }
  float normalizedV() const { return static_cast<float>(V); }
  void SetNormalizedV(float value) { V = value; }

  // "{H,S,V}", each with exactly two decimals, a full stop as the separator
  // and exact halves rounded away from zero ({120.00,0.50,1.00}).
  std::string ToString() const;
};

// Two decimals of `value` as HsvColor::ToString writes them: the value's
// exact decimal expansion rounded half away from zero, so 0.125 gives
// "0.13" (printf would give "0.12"). NaN and infinities give "NaN",
// "Infinity" and "-Infinity".
std::string FormatFixed2(double value);

}  // namespace vesko
