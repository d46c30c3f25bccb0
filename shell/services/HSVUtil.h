// Conversions between HsvColor and ColorRGBA, in double precision. Static;
// not script-visible.
#pragma once

#include "platform/math/math.h"
#include "shell/services/HsvColor.h"

namespace vesko {

class HSVUtil {
 public:
  HSVUtil() = delete;
  // Each channel times 255 in single precision, truncated to an integer
  // (no clamping; NaN and values beyond int32 give -2147483648), then the
  // three-number form in the order red, green, blue. Alpha is dropped.
  static HsvColor ConvertRgbToHsv(engine::ColorRGBA color);
  // Red, green, blue on a 0 to 255 scale, by position: the second
  // parameter is green and the third blue, whatever their names say.
  static HsvColor ConvertRgbToHsv(double r, double b, double g);
  // Sector by h / 60 (h exactly 360 counts as 0); sectors other than 0 to 4,
  // negative ones included, take the last row (v, p, q).
  static engine::ColorRGBA ConvertHsvToRgb(double h, double s, double v, float alpha);
};

}  // namespace vesko
