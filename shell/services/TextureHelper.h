// Renders a camera once into a new texture, and writes a sprite's pixels to
// a PNG file. Static; not script-visible.
//
// Main thread only.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/assets/assets.h"
#include "platform/math/math.h"
#include "platform/render/render.h"

namespace vesko {

class TextureHelper final {
 public:
  TextureHelper() = delete;
  // A new w x h RGBA texture (the rectangle's size, truncated) holding what
  // `camera` shows, read from the rectangle's position in a target of that
  // size: a rectangle with a position reads clipped, the rest transparent.
  // Width or height below 1: std::invalid_argument before anything changes.
  // The camera's target and the active target are cleared on every path.
  // Lifetime: the texture belongs to the caller.
  static std::shared_ptr<engine::Texture2D> CaptureCamera(engine::Camera* camera, engine::RectF rect);
  // Writes the sprite's rectangle of its texture as PNG to `fileName`,
  // atomically (temporary file, flush, rename) in an existing folder; a
  // missing folder raises. A rectangle below 1 x 1 raises
  // std::invalid_argument, a rectangle outside the texture the texture's
  // error; the file is then untouched.
  static void Sprite2Png(engine::Sprite* sprite, const std::filesystem::path& fileName);
};

}  // namespace vesko
