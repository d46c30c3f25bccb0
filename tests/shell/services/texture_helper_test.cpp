// Camera capture and sprite export against real cameras, textures and files.
#include "shell/services/TextureHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/render/renderers.h"

namespace {

namespace fs = std::filesystem;
using engine::ColorRGBA;
using engine::RectF;
using engine::SceneObject;
using engine::Texture2D;
using vesko::TextureHelper;

class TextureHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    dir = fs::temp_directory_path() / ("vesko-texture-helper-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto o = SceneObject::Create("Main Camera");
    o->transform().SetPosition({0, 0, -10});
    camera = o->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1);
    camera->SetBackgroundColor(ColorRGBA::blue());
  }
  void TearDown() override {
    engine::Engine::Reset();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::shared_ptr<engine::Camera> camera;
};

TEST_F(TextureHelperTest, CaptureReturnsTheRectanglesSizeAndClearsBothTargets) {
  // The screen is taller than wide; the capture keeps the camera's height.
  const auto texture = TextureHelper::CaptureCamera(camera.get(), RectF{0, 0, 256, 128});
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 256);
  EXPECT_EQ(texture->height(), 128);
  EXPECT_EQ(texture->GetPixel(10, 10), ColorRGBA::blue());
  EXPECT_EQ(camera->targetTexture(), nullptr);
  EXPECT_EQ(engine::RenderTexture::active(), nullptr);

  // A rectangle with a position reads the part inside the target.
  const auto shifted = TextureHelper::CaptureCamera(camera.get(), RectF{2, 0, 4, 4});
  EXPECT_EQ(shifted->GetPixel(1, 0), ColorRGBA::blue());
  EXPECT_EQ(shifted->GetPixel(2, 0), ColorRGBA::clear());

  EXPECT_THROW(TextureHelper::CaptureCamera(camera.get(), RectF{0, 0, 0.5f, 8}), std::invalid_argument);
  EXPECT_THROW(TextureHelper::CaptureCamera(camera.get(), RectF{0, 0, 8, NAN}), std::invalid_argument);
  EXPECT_THROW(TextureHelper::CaptureCamera(nullptr, RectF{0, 0, 8, 8}), std::invalid_argument);
  EXPECT_EQ(camera->targetTexture(), nullptr);
}

TEST_F(TextureHelperTest, SpritePngDecodesBackToTheSpritesBlock) {
  auto sheet = std::make_shared<Texture2D>(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sheet->SetPixel(x, y, ColorRGBA{x / 3.0f, y / 3.0f, 0.5f, (x + y) / 6.0f});
  // The bottom-right 2 x 3 block (rect counted from the bottom-left).
  engine::Sprite sprite(sheet, RectF{2, 0, 2, 3}, {0.5f, 0.5f});
  const fs::path file = dir / "sprite.png";
  TextureHelper::Sprite2Png(&sprite, file);
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Texture2D back;
  ASSERT_TRUE(back.LoadImage(bytes));
  EXPECT_EQ(back.width(), 2);
  EXPECT_EQ(back.height(), 3);
  EXPECT_EQ(back.GetPixels(), sheet->GetPixels(2, 0, 2, 3));

  // Failures leave the file as it was and no temporary beside it.
  const auto before = fs::file_size(file);
  engine::Sprite empty(sheet, RectF{0, 0, 0.9f, 2}, {0, 0});
  EXPECT_THROW(TextureHelper::Sprite2Png(&empty, file), std::invalid_argument);
  engine::Sprite outside(sheet, RectF{3, 0, 2, 2}, {0, 0});
  EXPECT_THROW(TextureHelper::Sprite2Png(&outside, file), std::invalid_argument);
  EXPECT_THROW(TextureHelper::Sprite2Png(&sprite, dir / "missing" / "sprite.png"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(fs::file_size(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
