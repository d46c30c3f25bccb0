// The software rasteriser behind Camera::Render: what lands in which pixel,
// in which order, blended how.
#include "platform/render/renderers.h"

#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "platform/tiles/tiles.h"

namespace {

using engine::ColorRGBA;
using engine::RenderTexture;
using engine::SceneObject;
using engine::Texture2D;
using engine::Vec3f;

struct Rgba {
  int r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
  }
};

class CaptureTest : public ::testing::Test {
 protected:
  // An orthographic camera showing x and y from -1 to 1 (a square target
  // keeps that square), black and opaque behind everything.
  void SetUp() override {
    engine::Engine::Reset();
    auto o = SceneObject::Create("Camera");
    o->transform().SetPosition({0, 0, -10});
    camera = o->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1);
    camera->SetBackgroundColor(ColorRGBA::black());
  }
  void TearDown() override { engine::Engine::Reset(); }

  std::shared_ptr<RenderTexture> Render(int w, int h) {
    auto target = std::make_shared<RenderTexture>(w, h, 0);
    camera->SetTargetTexture(target);
    camera->Render();
    camera->SetTargetTexture(nullptr);
    return target;
  }
  static Rgba At(const RenderTexture& t, int x, int row) {
    const uint8_t* p = t.pixels().data() + (static_cast<size_t>(row) * static_cast<size_t>(t.width()) + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // A sprite of the whole texture, `ppu` pixels a unit, pivot at its centre.
  std::shared_ptr<engine::SpriteRenderer> SpriteAt(Vec3f position, std::shared_ptr<Texture2D> texture, float ppu,
                                                   int order = 0) {
    auto o = SceneObject::Create("Sprite");
    o->transform().SetPosition(position);
    auto r = o->AddComponent<engine::SpriteRenderer>();
    const engine::RectF rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    r->SetSprite(std::make_shared<engine::Sprite>(texture, rect, engine::Vec2f{0.5f, 0.5f}, ppu));
    r->SetSortingOrder(order);
    return r;
  }
  static std::shared_ptr<Texture2D> Solid(ColorRGBA c, int w = 1, int h = 1) {
    auto t = std::make_shared<Texture2D>(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) t->SetPixel(x, y, c);
    return t;
  }
  std::shared_ptr<engine::Camera> camera;
};

TEST_F(CaptureTest, ASpriteLandsTopRowUpWithNearestTexels) {
  auto texture = std::make_shared<Texture2D>(2, 2);
  texture->SetPixel(0, 0, ColorRGBA::red());    // top-left
  texture->SetPixel(1, 0, ColorRGBA::green());  // top-right
  texture->SetPixel(0, 1, ColorRGBA::blue());   // bottom-left
  texture->SetPixel(1, 1, ColorRGBA::white());
  SpriteAt({0.5f, 0.5f, 0}, texture, 2);  // one unit square: the view's top-right quarter
  const auto target = Render(4, 4);
  EXPECT_EQ(At(*target, 2, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(At(*target, 3, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(At(*target, 2, 1), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(At(*target, 3, 1), (Rgba{255, 255, 255, 255}));
  for (int row = 0; row < 4; ++row) EXPECT_EQ(At(*target, 1, row), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(At(*target, 3, 2), (Rgba{0, 0, 0, 255}));
}

TEST_F(CaptureTest, AdjacentCellsNeitherOverlapNorLeaveAGap) {
  // Pixel centres on the cell edges: x = 0 and y = 0 run through them.
  camera->transform()->SetPosition({0.125f, 0.125f, -10});
  auto board = SceneObject::Create("Board");
  board->AddComponent<engine::Grid>()->SetCellSize({0.5f, 0.5f, 0});
  auto layer = board->AddComponent<engine::TileLayer>();
  board->AddComponent<engine::TileLayerRenderer>();
  auto half = std::make_shared<engine::Tile>("half", ColorRGBA{1, 1, 1, 0.5f});
  for (int x = -2; x < 2; ++x)
    for (int y = -2; y < 2; ++y) layer->SetTile({x, y, 0}, half);
  const auto target = Render(8, 8);
  // Pixel centres run from -0.75 to 1 on both axes; the cells cover -1 to 1.
  // Each centre on the cells is blended exactly once (0.5 white over black
  // gives 128; twice would give 191). On the board's outline a centre counts
  // for the top edge (row 0, y = 1) but not for the right one (x = 1).
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 8; ++x) {
      const Rgba p = At(*target, x, row);
      EXPECT_EQ(p.r, x == 7 ? 0 : 128) << x << "," << row << " " << p;
    }
}

TEST_F(CaptureTest, OrderThenDistanceDecideWhatIsOnTop) {
  SpriteAt({0, 0, 5}, Solid(ColorRGBA::red()), 0.5f, 1);     // far but a higher order: on top
  SpriteAt({0, 0, -5}, Solid(ColorRGBA::green()), 0.5f, 0);  // nearer, lower order
  SpriteAt({0, 0, 0}, Solid(ColorRGBA::blue()), 1.0f, 1);    // same order as red, nearer: over red
  const auto target = Render(4, 4);
  EXPECT_EQ(At(*target, 0, 0), (Rgba{255, 0, 0, 255}));  // red's corner beyond the blue unit square
  EXPECT_EQ(At(*target, 1, 1), (Rgba{0, 0, 255, 255}));
}

TEST_F(CaptureTest, MaterialBlendFactorsReplaceStraightAlpha) {
  camera->SetBackgroundColor(ColorRGBA{0, 0, 1, 1});
  auto additive = SpriteAt({0, 0, 0}, Solid(ColorRGBA{1, 0, 0, 0.5f}), 0.5f);
  auto material = std::make_shared<engine::Material>("Additive");
  material->SetFloat("_SrcBlend", 1);  // one
  material->SetFloat("_DstBlend", 1);  // one
  additive->SetMaterial(material);
  EXPECT_EQ(At(*Render(2, 2), 0, 0), (Rgba{255, 0, 255, 255}));
  material->SetFloat("_SrcBlend", 5);                            // source alpha
  material->SetFloat("_DstBlend", 10);                           // one minus source alpha, alpha too
  EXPECT_EQ(At(*Render(2, 2), 0, 0), (Rgba{128, 0, 127, 191}));  // alpha 0.5 is 128 / 255
  additive->SetMaterial(nullptr);                                // straight alpha keeps the target's alpha opaque
  EXPECT_EQ(At(*Render(2, 2), 0, 0), (Rgba{128, 0, 127, 255}));
}

TEST_F(CaptureTest, MeshesSampleThroughTheMainTextureScaleAndOffset) {
  // A 2 x 2 sheet: frame (column 1, top row) is green.
  auto sheet = std::make_shared<Texture2D>(2, 2);
  sheet->SetPixel(1, 0, ColorRGBA::green());
  sheet->SetPixel(0, 0, ColorRGBA::red());
  auto o = SceneObject::Create("Quad");
  o->transform().SetLocalScale({2, 2, 1});
  o->AddComponent<engine::MeshFilter>()->SetMesh(engine::Mesh::Quad());
  auto r = o->AddComponent<engine::MeshRenderer>();
  auto material = std::make_shared<engine::Material>("Unlit/Texture");
  material->SetMainTexture(sheet);
  r->SetMaterial(material);
  EXPECT_EQ(At(*Render(2, 2), 0, 0), (Rgba{255, 0, 0, 255}));  // whole texture: top-left texel
  material->SetVector("_MainTex_ST", {0.5f, 0.5f, 0, 0.5f});   // the material's own: the top-left frame
  EXPECT_EQ(At(*Render(2, 2), 1, 1), (Rgba{255, 0, 0, 255}));
  engine::MaterialPropertyBlock block;
  block.SetVector("_MainTex_ST", {0.5f, 0.5f, 0.5f, 0.5f});  // the override wins
  r->SetPropertyBlock(block);
  EXPECT_EQ(At(*Render(2, 2), 1, 1), (Rgba{0, 255, 0, 255}));
}

}  // namespace
