// HSV colour conversions and the record's text form.
#include "shell/services/HSVUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using engine::ColorRGBA;
using vesko::FormatFixed2;
using vesko::HsvColor;
using vesko::HSVUtil;

namespace {

TEST(HsvUtilTest, PrimaryAndSecondaryColoursGiveTheirHues) {
  struct Case {
    ColorRGBA color;
    double hue;
  };
  const Case cases[] = {
      {{1, 0, 0, 1}, 0},   {{1, 1, 0, 1}, 60},  {{0, 1, 0, 1}, 120},
      {{0, 1, 1, 1}, 180}, {{0, 0, 1, 1}, 240}, {{1, 0, 1, 0.5f}, 300},
  };
  for (const auto& c : cases) {
    const HsvColor hsv = HSVUtil::ConvertRgbToHsv(c.color);
    EXPECT_DOUBLE_EQ(hsv.H, c.hue);
    EXPECT_EQ(hsv.S, 1);
    EXPECT_EQ(hsv.V, 1);
  }
}

TEST(HsvUtilTest, ChannelsAreTruncatedInSinglePrecisionBeforeTheConversion) {
  const HsvColor orange = HSVUtil::ConvertRgbToHsv(ColorRGBA{1, 0.5f, 0, 1});  // 255, 127, 0
  EXPECT_DOUBLE_EQ(orange.H, 360 - (360 - 60.0 * 127 / 255));
  EXPECT_NEAR(orange.H, 29.88, 0.01);
  EXPECT_EQ(orange.ToString(), "{29.88,1.00,1.00}");

  // 257/255 times 255 is 257 in single precision (256.99... in double).
  const HsvColor bright = HSVUtil::ConvertRgbToHsv(ColorRGBA{257 / 255.0f, 0, 0, 1});
  EXPECT_DOUBLE_EQ(bright.V, 257 / 255.0);

  const HsvColor grey = HSVUtil::ConvertRgbToHsv(ColorRGBA{0.3f, 0.3f, 0.3f, 1});
  EXPECT_EQ(grey.H, 0);
  EXPECT_EQ(grey.S, 0);
  const HsvColor black = HSVUtil::ConvertRgbToHsv(ColorRGBA::black());
  EXPECT_EQ(black.H, 0);
  EXPECT_EQ(black.S, 0);
  EXPECT_EQ(black.V, 0);

  // NaN and channels beyond int32 truncate to its smallest value, never to
  // undefined behaviour.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const double smallest = std::numeric_limits<int32_t>::min() / 255.0;
  EXPECT_DOUBLE_EQ(HSVUtil::ConvertRgbToHsv(ColorRGBA{nan, nan, nan, 1}).V, smallest);
  EXPECT_DOUBLE_EQ(HSVUtil::ConvertRgbToHsv(ColorRGBA{1e30f, 0, -1e30f, 1}).V, 0);
}

TEST(HsvUtilTest, TheThreeNumberFormTakesRedGreenBlueByPosition) {
  const HsvColor green = HSVUtil::ConvertRgbToHsv(0, 255, 0);  // second parameter is green
  EXPECT_DOUBLE_EQ(green.H, 120);
  const HsvColor blue = HSVUtil::ConvertRgbToHsv(0, 0, 255);
  EXPECT_DOUBLE_EQ(blue.H, 240);
}

TEST(HsvUtilTest, HsvToRgbPicksTheSectorOfTheHue) {
  const double s = 0.5, v = 0.8;
  const float p = static_cast<float>((1 - s) * v);
  struct Case {
    double h;
    ColorRGBA rgb;
  };
  const Case cases[] = {
      {0, {0.8f, p, p, 0.25f}},
      {360, {0.8f, p, p, 0.25f}},     // a full turn is sector 0
      {420, {0.8f, p, 0.8f, 0.25f}},  // sector 7, f 0: the last row
      {120, {p, 0.8f, p, 0.25f}},
      {240, {p, p, 0.8f, 0.25f}},
      {-30, {0.8f, static_cast<float>((1 - s * 1.5) * v), p, 0.25f}},  // trunc to sector 0, f -0.5
      {-90, {0.8f, p, static_cast<float>((1 + s * 0.5) * v), 0.25f}},  // sector -1: the last row
      {std::numeric_limits<double>::quiet_NaN(), {0.8f, p, NAN, 0.25f}},
  };
  for (const auto& c : cases) {
    const ColorRGBA got = HSVUtil::ConvertHsvToRgb(c.h, s, v, 0.25f);
    SCOPED_TRACE(c.h);
    EXPECT_FLOAT_EQ(got.r, c.rgb.r);
    EXPECT_FLOAT_EQ(got.g, c.rgb.g);
    if (std::isnan(c.rgb.b)) {
      EXPECT_TRUE(std::isnan(got.b));
    } else {
      EXPECT_FLOAT_EQ(got.b, c.rgb.b);
    }
    EXPECT_EQ(got.a, 0.25f);
  }
  const ColorRGBA grey = HSVUtil::ConvertHsvToRgb(200, 0, 0.4, 1);
  EXPECT_EQ(grey, (ColorRGBA{0.4f, 0.4f, 0.4f, 1}));
}

TEST(HsvColorTest, NormalizedPropertiesScaleTheFields) {
  HsvColor c(180, 0.5, 1);
  EXPECT_EQ(c.normalizedH(), 0.5f);
  c.SetNormalizedH(0.25f);
  EXPECT_EQ(c.H, 90);
  c.SetNormalizedS(0.1f);
  EXPECT_EQ(c.S, static_cast<double>(0.1f));
  EXPECT_EQ(c.normalizedV(), 1.0f);
}

TEST(HsvColorTest, TheTextFormRoundsExactHalvesAwayFromZero) {
  EXPECT_EQ(HsvColor(120, 0.5, 1).ToString(), "{120.00,0.50,1.00}");
  const std::pair<double, const char*> cases[] = {
      {0.125, "0.13"},
      {0.375, "0.38"},
      {-0.125, "-0.13"},
      {0.005, "0.01"},  // 0.005 is slightly above
      {0.015, "0.01"},
      {2.675, "2.67"},
      {9.995, "9.99"},
      {99.999, "100.00"},
      {0, "0.00"},
      {1e20, "100000000000000000000.00"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-INFINITY, "-Infinity"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatFixed2(value), text) << value;
}

}  // namespace
