/*
 * Draws sprites and meshes in software into the bytes of a render target. Camera::Render clears
 * the target, sorts the renderers and asks each for its batches of world-space triangles;
 * DrawTriangleInto projects each triangle, finds the pixels it covers with integer edge tests and
 * blends them in place. There is no depth buffer, so drawing order alone decides what covers what,
 * and triangles of one renderer draw in list order. Without material settings, drawing falls back
 * to white, an unchanged texture mapping and straight alpha.
 */
#include "platform/render/renderers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/render/render.h"

namespace engine {

namespace {
constexpr const char* kMainTexST = "_MainTex_ST";
constexpr const char* kColor = "_Color";
constexpr const char* kSrcBlend = "_SrcBlend";
constexpr const char* kDstBlend = "_DstBlend";
// x and y scale the texture coordinates, z and w shift them; this value leaves them unchanged.
constexpr Vec4f kIdentityST{1, 1, 0, 0};
constexpr size_t kChannels = 4;
constexpr float kChannelMax = 255.0f;
// Vertices snap to 1/256 pixel; coordinates are clamped so that the edge
// products stay inside 64 bits.
constexpr int kSubpixelBits = 8;
constexpr int64_t kSubpixel = int64_t{1} << kSubpixelBits;
// 2^20 pixels are 2^28 subpixels, so differences reach 2^29 and the two products in Edge 2^58
// each.
constexpr float kMaxCoordinate = 1 << 20;

uint8_t ToByte(float f) {
  // Written as a negated test so that NaN also ends here and never reaches lround.
  if (!(f > 0)) return 0;
  if (f >= 1) return static_cast<uint8_t>(kChannelMax);
  return static_cast<uint8_t>(std::lround(f * kChannelMax));
}

struct Fixed {
  int64_t x, y;
};
Fixed Snap(float x, float y) {
  auto one = [](float v) {
    // NaN would pass through clamp and has no defined rounding, so it becomes 0 first.
    if (!(v == v)) v = 0;
    v = std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
    // For example, 10.5 pixels become 2688 subpixels.
    return static_cast<int64_t>(std::llround(static_cast<double>(v) * kSubpixel));
  };
  return {one(x), one(y)};
}
// Twice the signed area of a, b, p: 0 when p is on the line, positive when p lies to the right of
// a->b on screen. With a = (0, 0), b = (256, 0), p = (0, 256) it is 65536.
int64_t Edge(Fixed a, Fixed b, Fixed p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }
// Rows run downwards and triangles are turned clockwise on screen: a
// pixel centre exactly on an edge belongs to the triangle only when the edge
// is a top edge (horizontal, going right) or a left edge (going up), so two
// triangles sharing an edge never both draw, nor both skip, its pixels.
bool TopLeft(Fixed a, Fixed b) { return (b.y == a.y && b.x > a.x) || b.y < a.y; }

float Factor(BlendFactor f, const float src[kChannels], const float dst[kChannels], size_t ch) {
  switch (f) {
    case BlendFactor::Zero:
      return 0;
    case BlendFactor::One:
      return 1;
    case BlendFactor::DstColor:
      return dst[ch];
    case BlendFactor::SrcColor:
      return src[ch];
    case BlendFactor::OneMinusDstColor:
      return 1 - dst[ch];
    case BlendFactor::SrcAlpha:
      return src[3];
    case BlendFactor::OneMinusSrcColor:
      return 1 - src[ch];
    case BlendFactor::DstAlpha:
      return dst[3];
    case BlendFactor::OneMinusDstAlpha:
      return 1 - dst[3];
    case BlendFactor::SrcAlphaSaturate:
      // Colour may add only as much as the target's alpha leaves free: source alpha 0.8 over
      // target alpha 0.5 gives 0.5.
      return ch == 3 ? 1 : std::min(src[3], 1 - dst[3]);
    case BlendFactor::OneMinusSrcAlpha:
      return 1 - src[3];
  }
  // Reached when the number a material holds matches no case; it then acts like One.
  return 1;
}

// How a renderer's pixels combine with what is drawn: the material's blend
// factors when it sets both, else straight alpha.
struct Blend {
  bool factors = false;
  BlendFactor src = BlendFactor::One, dst = BlendFactor::Zero;
};
Blend BlendOf(const Material* m) {
  Blend b;
  if (m != nullptr && m->HasProperty(kSrcBlend) && m->HasProperty(kDstBlend)) {
    b.factors = true;
    b.src = static_cast<BlendFactor>(static_cast<int>(m->GetFloat(kSrcBlend)));
    b.dst = static_cast<BlendFactor>(static_cast<int>(m->GetFloat(kDstBlend)));
  }
  return b;
}

ColorRGBA Sample(const Texture2D* texture, Vec2f uv) {
  if (texture == nullptr || texture->width() == 0 || texture->height() == 0 || texture->pixels().empty()) {
    // White leaves the tint as the final colour, so untextured renderers need no path of their
    // own.
    return ColorRGBA::white();
  }
  // Nearest texel, clamped to the edges; v runs upwards from the bottom row.
  auto texel = [](float t, int size) {
    if (!(t == t)) return 0;
    const float f = std::floor(t * static_cast<float>(size));
    if (f < 0) return 0;
    // At size 4, t = 0.5 picks texel 2, and t = 1 gives 4, which is held to 3. The range is
    // checked before the cast because converting a float too large for int is undefined.
    if (f >= static_cast<float>(size)) return size - 1;
    return static_cast<int>(f);
  };
  const int tx = texel(uv.x, texture->width());
  const int ty = texel(uv.y, texture->height());
  // Turns the upward v into a row index: at height 4, v = 0 reads row 3.
  return texture->GetPixel(tx, texture->height() - 1 - ty);
}

// The camera's view of the target: world to target pixels (x right, y down
// from the top-left corner, continuous).
struct View {
  Vec3f position;
  Quatf inverseRotation;
  bool orthographic;
  float orthographicSize;
  float tanHalfFov;
  float width, height;

  // False for a point on or behind the camera plane of a perspective view.
  bool Project(Vec3f world, float& px, float& py) const {
    const Vec3f local = inverseRotation * (world - position);
    float halfH = orthographicSize;
    if (!orthographic) {
      if (!(local.z > 0)) return false;
      halfH = tanHalfFov * local.z;
    }
    // The aspect is the target's, not the screen's as in Camera::HalfExtentsAt, so a square target
    // shows a square view.
    const float halfW = halfH * (width / height);
    // With orthographic size 5 and a 200x200 target, local (2.5, 2.5) lands at pixel (150, 50); y
    // is flipped because rows run down.
    px = (local.x / halfW + 1.0f) / 2.0f * width;
    py = (1.0f - local.y / halfH) / 2.0f * height;
    return true;
  }
  float Depth(Vec3f world) const { return (inverseRotation * (world - position)).z; }
};

void DrawTriangleInto(RenderTexture& target, const View& view, const DrawTriangle& tri, const DrawBatch& batch,
                      const Blend& blend) {
  float sx[3], sy[3];
  for (int i = 0; i < 3; ++i) {
    // Triangles are not clipped: one vertex on or behind the camera plane drops the whole
    // triangle.
    if (!view.Project(tri.world[i], sx[i], sy[i])) return;
  }
  Fixed v[3] = {Snap(sx[0], sy[0]), Snap(sx[1], sy[1]), Snap(sx[2], sy[2])};
  Vec2f uv[3] = {tri.uv[0], tri.uv[1], tri.uv[2]};
  int64_t area = Edge(v[0], v[1], v[2]);
  // Triangles that collapse when snapped cover nothing, and the weights below divide by the area.
  if (area == 0) return;
  if (area < 0) {
    // Swapping two vertices makes the area positive, as the edge tests expect, and the texture
    // coordinates must follow. Both windings are therefore drawn, so a mirrored sprite stays
    // visible.
    std::swap(v[1], v[2]);
    std::swap(uv[1], uv[2]);
    area = -area;
  }
  const int w = target.width(), h = target.height();
  // Integer division rounds towards zero, so the extra cell keeps the box wide enough: -300 / 256
  // is -1, though the point lies in cell -2.
  auto cellLo = [](int64_t a, int64_t b, int64_t c) { return std::min({a, b, c}) / kSubpixel - 1; };
  auto cellHi = [](int64_t a, int64_t b, int64_t c) { return std::max({a, b, c}) / kSubpixel + 1; };
  const int64_t x0 = std::max<int64_t>(0, cellLo(v[0].x, v[1].x, v[2].x));
  const int64_t x1 = std::min<int64_t>(w - 1, cellHi(v[0].x, v[1].x, v[2].x));
  const int64_t y0 = std::max<int64_t>(0, cellLo(v[0].y, v[1].y, v[2].y));
  const int64_t y1 = std::min<int64_t>(h - 1, cellHi(v[0].y, v[1].y, v[2].y));
  // Each flag belongs to the edge opposite the vertex of the same number; e0 to e2 below must keep
  // the same pairing.
  const bool tl0 = TopLeft(v[1], v[2]), tl1 = TopLeft(v[2], v[0]), tl2 = TopLeft(v[0], v[1]);
  auto& px = target.pixels();
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) {
      // Coverage is tested at the pixel's centre: column 3 gives 3 * 256 + 128 = 896.
      const Fixed p{x * kSubpixel + kSubpixel / 2, y * kSubpixel + kSubpixel / 2};
      const int64_t e0 = Edge(v[1], v[2], p), e1 = Edge(v[2], v[0], p), e2 = Edge(v[0], v[1], p);
      if (e0 < 0 || e1 < 0 || e2 < 0) continue;
      if ((e0 == 0 && !tl0) || (e1 == 0 && !tl1) || (e2 == 0 && !tl2)) continue;
      // The three edge values add up to the area, so each one's share is the weight of the
      // opposite vertex. The last weight is taken as the remainder to make the sum 1.
      const float l0 = static_cast<float>(static_cast<double>(e0) / static_cast<double>(area));
      const float l1 = static_cast<float>(static_cast<double>(e1) / static_cast<double>(area));
      const float l2 = 1.0f - l0 - l1;
      const Vec2f at{uv[0].x * l0 + uv[1].x * l1 + uv[2].x * l2, uv[0].y * l0 + uv[1].y * l1 + uv[2].y * l2};
      const ColorRGBA texel = Sample(batch.texture.get(), at);
      const float src[kChannels] = {texel.r * batch.tint.r, texel.g * batch.tint.g, texel.b * batch.tint.b,
                                    texel.a * batch.tint.a};
      // Rows are stored from the top, four bytes a pixel: at width 10, pixel (3, 2) starts at byte
      // 92.
      uint8_t* d = px.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * kChannels;
      // Copied before the loop writes, so all channels blend against the same old pixel.
      const float dst[kChannels] = {d[0] / kChannelMax, d[1] / kChannelMax, d[2] / kChannelMax, d[3] / kChannelMax};
      for (size_t ch = 0; ch < kChannels; ++ch) {
        float out;
        if (blend.factors) {
          out = src[ch] * Factor(blend.src, src, dst, ch) + dst[ch] * Factor(blend.dst, src, dst, ch);
        } else if (ch == 3) {
          // Alpha builds up instead of being weighted by itself: 0.5 over 0.5 gives 0.75, where
          // the colour formula would give 0.5.
          out = src[3] + dst[3] * (1 - src[3]);
        } else {
          out = src[ch] * src[3] + dst[ch] * (1 - src[3]);
        }
        // Blend factors can push a sum past 1, as One with One does for 0.75 + 0.5; ToByte holds
        // it at 255.
        d[ch] = ToByte(out);
      }
    }
  }
}
}  // namespace

Vec4f MaterialPropertyBlock::GetVector(std::string_view name) const {
  auto it = vectors_.find(name);
  // A missing name gives a default vector, which looks like a stored one; MainTextureST therefore
  // asks HasVector first.
  return it == vectors_.end() ? Vec4f{} : it->second;
}

Vec4f Renderer::MainTextureST() const {
  // The renderer's own block wins over the material, so renderers sharing a material can still map
  // its texture differently.
  if (block_.HasVector(kMainTexST)) return block_.GetVector(kMainTexST);
  if (material_ && material_->HasProperty(kMainTexST)) return material_->GetVector(kMainTexST);
  return kIdentityST;
}

ColorRGBA Renderer::MaterialColor() const {
  return material_ && material_->HasProperty(kColor) ? material_->GetColor(kColor) : ColorRGBA::white();
}

std::vector<DrawBatch> SpriteRenderer::Batches() const {
  if (!::engine::IsAlive(sprite_) || transform() == nullptr) return {};
  const RectF r = sprite_->rect();
  const float ppu = sprite_->pixelsPerUnit();
  // Also rejects NaN, before the size is divided by it.
  if (!(ppu > 0)) return {};
  const float w = r.width / ppu, h = r.height / ppu;
  const Vec2f pivot = sprite_->pivot();
  // Places the pivot at the object's origin: 200 pixels at 100 per unit are 2 wide, and pivot 0.5
  // puts the left edge at -1.
  const float left = -pivot.x * w, bottom = -pivot.y * h;
  const Transform& t = *transform();
  const Vec3f p00 = t.TransformPoint({left, bottom, 0}), p10 = t.TransformPoint({left + w, bottom, 0});
  const Vec3f p01 = t.TransformPoint({left, bottom + h, 0}), p11 = t.TransformPoint({left + w, bottom + h, 0});
  DrawBatch b;
  b.texture = sprite_->texture();
  float tw = 1, th = 1;
  if (b.texture && b.texture->width() > 0 && b.texture->height() > 0) {
    tw = static_cast<float>(b.texture->width());
    th = static_cast<float>(b.texture->height());
  }
  // The rectangle is in texture pixels: x = 32 and width 32 on a 128-wide texture give u from 0.25
  // to 0.5.
  const Vec2f u00{r.x / tw, r.y / th}, u11{(r.x + r.width) / tw, (r.y + r.height) / th};
  const ColorRGBA m = MaterialColor();
  b.tint = {color_.r * m.r, color_.g * m.g, color_.b * m.b, color_.a * m.a};
  // Both triangles share the diagonal p00 to p11; the edge rule gives each pixel on it to just one
  // of them, so a translucent sprite shows no seam.
  b.triangles.push_back({{p00, p01, p11}, {u00, {u00.x, u11.y}, u11}});
  b.triangles.push_back({{p00, p11, p10}, {u00, u11, {u11.x, u00.y}}});
  return {std::move(b)};
}

std::vector<DrawBatch> MeshRenderer::Batches() const {
  if (sceneObject() == nullptr || transform() == nullptr) return {};
  auto filter = sceneObject()->GetComponent<MeshFilter>();
  if (!filter || !::engine::IsAlive(filter->mesh())) return {};
  const Mesh& mesh = *filter->mesh();
  const Vec4f st = MainTextureST();
  DrawBatch b;
  if (material_) b.texture = material_->mainTexture();
  b.tint = MaterialColor();
  const Transform& t = *transform();
  const auto& tris = mesh.triangles;
  // One or two indices left over at the end of the list are ignored.
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    DrawTriangle d;
    bool ok = true;
    for (size_t k = 0; k < 3; ++k) {
      const int index = tris[i + k];
      if (index < 0 || static_cast<size_t>(index) >= mesh.vertices.size()) {
        // A bad index drops only its own triangle; the rest of the mesh still draws.
        ok = false;
        break;
      }
      const auto at = static_cast<size_t>(index);
      d.world[k] = t.TransformPoint(mesh.vertices[at]);
      const Vec2f uv = at < mesh.uv.size() ? mesh.uv[at] : Vec2f{0, 0};
      // With scale 2 and shift 0.5, u = 0.25 becomes 1.0, which Sample holds to the last texel.
      d.uv[k] = {uv.x * st.x + st.z, uv.y * st.y + st.w};
    }
    if (ok) b.triangles.push_back(d);
  }
  return {std::move(b)};
}

void Camera::Render() {
  // A shared copy keeps the target alive until the drawing ends.
  const auto target = targetTexture_;
  if (!::engine::IsAlive(target) || target->width() == 0 || target->height() == 0) return;
  // Counted only past the check above, so a call without a usable target leaves the count alone.
  ++renderCount_;
  const uint8_t bg[kChannels] = {ToByte(backgroundColor_.r), ToByte(backgroundColor_.g), ToByte(backgroundColor_.b),
                                 ToByte(backgroundColor_.a)};
  auto& px = target->pixels();
  for (size_t i = 0; i < px.size(); i += kChannels) std::copy(bg, bg + kChannels, px.begin() + static_cast<long>(i));

  View view;
  view.position = Position();
  view.inverseRotation = Quatf::Inverse(Rotation());
  view.orthographic = orthographic_;
  view.orthographicSize = orthographicSize_;
  view.tanHalfFov = std::tan(fieldOfView_ * kDeg2Rad / 2.0f);
  view.width = static_cast<float>(target->width());
  view.height = static_cast<float>(target->height());

  struct Item {
    const Renderer* renderer;
    float depth;
  };
  std::vector<Item> items;
  // This list owns the renderers while items holds bare pointers to them, so it must stay in scope
  // until the drawing loop is done.
  auto renderers = FindObjectsOfType<Renderer>();
  for (const auto& r : renderers) {
    if (!r->enabled() || r->transform() == nullptr) continue;
    // A renderer sorts as a whole by its object's position, not by its triangles.
    items.push_back({r.get(), view.Depth(r->transform()->position())});
  }
  // By sorting order, then far to near; equal ones in scene order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // Sorting order outranks distance: order 1 at depth 100 still draws over order 0 at depth 1.
    if (a.renderer->sortingOrder() != b.renderer->sortingOrder()) {
      return a.renderer->sortingOrder() < b.renderer->sortingOrder();
    }
    return a.depth > b.depth;
  });
  for (const auto& item : items) {
    const Blend blend = BlendOf(item.renderer->material().get());
    for (const auto& batch : item.renderer->Batches()) {
      for (const auto& tri : batch.triangles) DrawTriangleInto(*target, view, tri, batch, blend);
    }
  }
}

// Meshes, sprites and materials are set in code: scene files do not resolve
// asset references yet.
ENGINE_REGISTER_COMPONENT(MeshFilter, "Engine.MeshFilter")
ENGINE_REGISTER_COMPONENT(SpriteRenderer, "Engine.SpriteRenderer",
                          field("sortingOrder", &SpriteRenderer::sortingOrder_),
                          field("color", &SpriteRenderer::color_))
ENGINE_REGISTER_COMPONENT(MeshRenderer, "Engine.MeshRenderer", field("sortingOrder", &MeshRenderer::sortingOrder_))

}  // namespace engine
