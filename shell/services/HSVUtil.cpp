/*
 * Converts colours between red-green-blue and hue-saturation-value form. The ColorRGBA overload
 * scales and truncates its channels, then hands them to the three-number overload, which works on
 * 0 to 255; the way back yields channels on the scale of v, with no factor of 255.
 */
#include "shell/services/HSVUtil.h"

#include <algorithm>
#include <limits>

namespace vesko {

namespace {
constexpr double kFullCircle = 360.0;
constexpr double kSectorDegrees = 60.0;
constexpr double kChannelScale = 255.0;
constexpr float kChannelScaleF = 255.0f;

// float to int32 toward zero; NaN and values beyond the range (where a
// plain conversion is undefined) give the smallest integer.
int32_t TruncateToInt(double v) {
  constexpr double kLimit = 2147483648.0;
  // Written as a negated range so that NaN, which fails both comparisons, lands here as well.
  if (!(v > -kLimit - 1.0 && v < kLimit)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
}  // namespace

HsvColor HSVUtil::ConvertRgbToHsv(engine::ColorRGBA color) {
  auto channel = [](float c) { return static_cast<double>(TruncateToInt(static_cast<double>(c * kChannelScaleF))); };
  return ConvertRgbToHsv(channel(color.r), channel(color.g), channel(color.b));
}

HsvColor HSVUtil::ConvertRgbToHsv(double r, double b, double g) {
  // By position: r is red, b green, g blue.
  const double red = r, green = b, blue = g;
  const double max = std::max({red, green, blue});
  const double min = std::min({red, green, blue});
  const double d = max - min;
  HsvColor out;
  out.S = max == 0 ? 0 : d / max;
  // Greys and black skip this block and keep H at 0; otherwise d is not zero and can divide.
  if (out.S != 0) {
    double h;
    if (red == max) {
      h = (blue - green) / d;
    } else if (blue == max) {
      h = (green - red) / d + 2;
    } else {
      h = (red - blue) / d + 4;
    }
    h *= kSectorDegrees;
    // The hue is built in reverse and mirrored below. Including 0 here makes pure red 360 and so H
    // 0, not 360. Orange (255, 128, 0) gives about -30.1, then 329.9, then H 30.1.
    if (h <= 0) h += kFullCircle;
    out.H = kFullCircle - h;
  }
  out.V = max / kChannelScale;
  return out;
}

engine::ColorRGBA HSVUtil::ConvertHsvToRgb(double h, double s, double v, float alpha) {
  if (s == 0) return {static_cast<float>(v), static_cast<float>(v), static_cast<float>(v), alpha};
  // Without this fold, 360 would give sector 6 with f 0, and the default row would turn red into
  // magenta.
  const double x = h == kFullCircle ? 0 : h / kSectorDegrees;
  const int32_t i = TruncateToInt(x);
  // For h 150, s 0.5, v 0.8: x is 2.5, i 2, f 0.5, so p is 0.4, t 0.6 and the result (0.4, 0.8,
  // 0.6).
  const double f = x - i;
  const double p = (1 - s) * v;
  const double q = (1 - s * f) * v;
  const double t = (1 - s * (1 - f)) * v;
  double rgb[3];
  switch (i) {
    case 0:
      rgb[0] = v, rgb[1] = t, rgb[2] = p;
      break;
    case 1:
      rgb[0] = q, rgb[1] = v, rgb[2] = p;
      break;
    case 2:
      rgb[0] = p, rgb[1] = v, rgb[2] = t;
      break;
    case 3:
      rgb[0] = p, rgb[1] = q, rgb[2] = v;
      break;
    case 4:
      rgb[0] = t, rgb[1] = p, rgb[2] = v;
      break;
    default:
      rgb[0] = v, rgb[1] = p, rgb[2] = q;
      break;
  }
  return {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), alpha};
}

}  // namespace vesko
