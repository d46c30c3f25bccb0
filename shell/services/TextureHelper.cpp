/*
 * Both exports cut float rectangles down to whole pixels and refuse sizes below 1 before creating
 * any engine object. The capture points the camera at a temporary target, renders, and reads the
 * pixels back into a new texture. The sprite export copies a block of the source texture into a
 * temporary one, encodes it and writes the bytes. Scope objects clear the targets and destroy the
 * copy, even when a step throws.
 */
#include "shell/services/TextureHelper.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "platform/core/files.h"

namespace vesko {

namespace {
// float to int toward zero; NaN and values beyond int32 give its smallest
// value, which every size check refuses.
int Truncate(float v) {
  constexpr float kLimit = 2147483648.0f;
  // Negated so that NaN, which fails both comparisons, returns here too; casting it would be
  // undefined. 31.9 gives 31.
  if (!(v > -kLimit && v < kLimit)) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Clears the camera's and the active target however the capture ends.
class TargetScope {
 public:
  explicit TargetScope(engine::Camera& camera) : camera_(camera) {}
  ~TargetScope() {
    camera_.SetTargetTexture(nullptr);
    engine::RenderTexture::SetActive(nullptr);
  }
  TargetScope(const TargetScope&) = delete;
  TargetScope& operator=(const TargetScope&) = delete;

 private:
  engine::Camera& camera_;
};

// Destroys a temporary engine object however the export ends.
class DestroyAtEnd {
 public:
  explicit DestroyAtEnd(std::shared_ptr<engine::EngineObject> object) : object_(std::move(object)) {}
  ~DestroyAtEnd() { engine::DestroyImmediate(object_); }
  DestroyAtEnd(const DestroyAtEnd&) = delete;
  DestroyAtEnd& operator=(const DestroyAtEnd&) = delete;

 private:
  std::shared_ptr<engine::EngineObject> object_;
};

std::string SizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }
}  // namespace

std::shared_ptr<engine::Texture2D> TextureHelper::CaptureCamera(engine::Camera* camera, engine::RectF rect) {
  const int w = Truncate(rect.width), h = Truncate(rect.height);
  if (w < 1 || h < 1) {
    throw std::invalid_argument("TextureHelper.CaptureCamera: a " + SizeText(w, h) + " capture holds no pixel");
  }
  if (!engine::IsAlive(camera)) throw std::invalid_argument("TextureHelper.CaptureCamera: the camera is absent");
  auto target = std::make_shared<engine::RenderTexture>(w, h, 0);
  std::shared_ptr<engine::Texture2D> texture;
  {
    TargetScope scope(*camera);
    camera->SetTargetTexture(target);
    camera->Render();
    // ReadPixels takes no source argument: it reads the active target, so this must precede it.
    engine::RenderTexture::SetActive(target);
    texture = std::make_shared<engine::Texture2D>(w, h);
    // With x 10 and width 64 the read starts at column 10 of a 64-wide target, so 54 columns hold
    // picture.
    texture->ReadPixels(rect, 0, 0);
    texture->Apply();
  }
  // Destroyed only after the scope has ended, when neither the camera nor the active target refers
  // to it.
  engine::Destroy(target);
  return texture;
}

void TextureHelper::Sprite2Png(engine::Sprite* sprite, const std::filesystem::path& fileName) {
  if (!engine::IsAlive(sprite)) throw std::invalid_argument("TextureHelper.Sprite2Png: the sprite is absent");
  const auto& source = sprite->texture();
  if (!engine::IsAlive(source)) throw std::invalid_argument("TextureHelper.Sprite2Png: the sprite has no texture");
  const engine::RectF r = sprite->rect();
  const int w = Truncate(r.width), h = Truncate(r.height), x = Truncate(r.x), y = Truncate(r.y);
  if (w < 1 || h < 1) {
    throw std::invalid_argument("TextureHelper.Sprite2Png: a " + SizeText(w, h) + " sprite holds no pixel");
  }
  auto copy = std::make_shared<engine::Texture2D>(w, h);
  DestroyAtEnd cleanup(copy);
  const auto block = source->GetPixels(x, y, w, h);
  copy->SetPixels(0, 0, w, h, block);
  copy->Apply();
  const std::vector<uint8_t> png = copy->EncodeToPNG();
  // Checked before the write, so an empty result cannot replace an existing file.
  if (png.empty()) throw std::runtime_error("TextureHelper.Sprite2Png: the PNG encoder gave no bytes");
  engine::WriteFileAtomically(fileName, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                              engine::MissingFolder::Fail);
}

}  // namespace vesko
