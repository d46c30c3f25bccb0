// What a camera draws: renderers with a material, a sorting order and
// per-renderer property overrides, sprites, meshes. A camera's Render()
// rasterises them in software into its target (see Camera::Render).
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/core/core.h"
#include "platform/math/math.h"

namespace engine {

// Per-renderer property overrides: set on a renderer, they win over its
// material's values without changing the material, so renderers sharing
// one material can differ.
class MaterialPropertyBlock {
 public:
  void SetVector(std::string name, Vec4f value) { vectors_[std::move(name)] = value; }
  // All zero when absent.
  Vec4f GetVector(std::string_view name) const;
  bool HasVector(std::string_view name) const { return vectors_.find(name) != vectors_.end(); }
  void Clear() { vectors_.clear(); }
  bool isEmpty() const { return vectors_.empty(); }

 private:
  std::map<std::string, Vec4f, std::less<>> vectors_;
};

// One triangle for the rasteriser: world positions, texture coordinates,
// the texture sampled (null: white) and the tint it is multiplied by.
struct DrawTriangle {
  Vec3f world[3];
  Vec2f uv[3];
};
struct DrawBatch {
  std::shared_ptr<Texture2D> texture;
  ColorRGBA tint = ColorRGBA::white();
  std::vector<DrawTriangle> triangles;
};

class Renderer : public SceneComponent {
 public:
  // Lifetime: shared; null draws nothing.
  const std::shared_ptr<Material>& material() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }
  // Lower orders are drawn first (further back).
  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  // Replaces the overrides with a copy of `block` (an empty block clears
  // them).
  void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
  // Copies the overrides into `block`.
  void GetPropertyBlock(MaterialPropertyBlock& block) const { block = block_; }
  bool HasPropertyBlock() const { return !block_.isEmpty(); }

  // What the renderer draws now. Empty when it has nothing to show.
  virtual std::vector<DrawBatch> Batches() const = 0;

 protected:
  ENGINE_COMPONENT(Renderer);
  // The material's main-texture scale and offset: the override, else the
  // material's "_MainTex_ST", else (1, 1, 0, 0).
  Vec4f MainTextureST() const;
  // The material's "_Color", white when it has none.
  ColorRGBA MaterialColor() const;

  std::shared_ptr<Material> material_;
  int sortingOrder_ = 0;
  MaterialPropertyBlock block_;
};

// A sprite, rect / pixelsPerUnit world units big around its pivot, tinted
// by `color` and the material's colour.
class SpriteRenderer : public Renderer {
 public:
  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }
  ColorRGBA color() const { return color_; }
  void SetColor(ColorRGBA color) { color_ = color; }
  std::vector<DrawBatch> Batches() const override;

 private:
  ENGINE_COMPONENT(SpriteRenderer);
  std::shared_ptr<Sprite> sprite_;
  ColorRGBA color_ = ColorRGBA::white();
};

// The mesh a MeshRenderer on the same object draws.
class MeshFilter : public SceneComponent {
 public:
  // Lifetime: shared; null draws nothing.
  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

 private:
  ENGINE_COMPONENT(MeshFilter);
  std::shared_ptr<Mesh> mesh_;
};

// Draws its object's MeshFilter mesh with the material's main texture,
// sampled through the main-texture scale and offset.
class MeshRenderer : public Renderer {
 public:
  std::vector<DrawBatch> Batches() const override;

 private:
  ENGINE_COMPONENT(MeshRenderer);
};

// Blend-factor codes of "_SrcBlend" and "_DstBlend".
enum class BlendFactor : int {
  Zero = 0,
  One = 1,
  DstColor = 2,
  SrcColor = 3,
  OneMinusDstColor = 4,
  SrcAlpha = 5,
  OneMinusSrcColor = 6,
  DstAlpha = 7,
  OneMinusDstAlpha = 8,
  SrcAlphaSaturate = 9,
  OneMinusSrcAlpha = 10,
};

}  // namespace engine
