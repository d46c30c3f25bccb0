// Rectangle transforms: layout in the parent's rectangle, re-layout of the
// subtree on any change, the swap for UI components, and scene files.
#include "platform/core/rect_transform.h"

#include "ui_support.h"

namespace {

using engine::RectF;
using engine::RectTransform;
using engine::SceneObject;
using engine::Vec2f;
using engine::Vec3f;

class RectTransformTest : public uitest::UiTest {};

TEST_F(RectTransformTest, LaysItselfOutInItsParentsRectangle) {
  auto parent = SceneObject::Create("Parent");
  auto& p = engine::UseRectTransform(*parent);
  p.SetLayout({0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 100});
  EXPECT_EQ(p.rect(), (RectF{0, 0, 200, 100}));
  auto child = SceneObject::Create("Child", &parent->transform());
  auto& c = engine::UseRectTransform(*child);
  struct Case {
    Vec2f anchorMin, anchorMax, pivot, anchored, sizeDelta;
    Vec3f localPosition;
    RectF rect;
  };
  const Case cases[] = {
      // A point anchor at the centre, pivot in the middle.
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 0}, {20, 10}, {110, 50, 0}, {-10, -5, 20, 10}},
      // Stretched over the whole parent, 10 in from each side.
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {100, 50, 0}, {-90, -40, 180, 80}},
      // Bottom-left pivot at the top-right corner.
      {{1, 1}, {1, 1}, {0, 0}, {-5, -5}, {5, 5}, {195, 95, 0}, {0, 0, 5, 5}},
  };
  for (const Case& k : cases) {
    c.SetLayout(k.anchorMin, k.anchorMax, k.pivot, k.anchored, k.sizeDelta);
    EXPECT_EQ(c.localPosition(), k.localPosition);
    EXPECT_EQ(c.rect(), k.rect);
  }
  // A change of the parent lays the child out again at once.
  p.SetSizeDelta({400, 200});
  EXPECT_EQ(c.localPosition(), Vec3f(395, 195, 0));
  // Setting the position moves the anchored position with it.
  c.SetLocalPosition({300, 100, 4});
  EXPECT_EQ(c.anchoredPosition(), Vec2f(-100, -100));
  p.SetSizeDelta({200, 100});
  EXPECT_EQ(c.localPosition(), Vec3f(100, 0, 4));
}

TEST_F(RectTransformTest, AUiComponentSwapsItInKeepingThePlacement) {
  auto o = SceneObject::Create("Img");
  o->transform().SetLocalPosition({1, 2, 3});
  o->transform().SetLocalScale({2, 2, 2});
  auto child = SceneObject::Create("Child", &o->transform());
  auto old = o->transformPtr();
  o->AddComponent<engine::Image>();
  auto* rt = dynamic_cast<RectTransform*>(&o->transform());
  ASSERT_NE(rt, nullptr);
  EXPECT_FALSE(old->IsAlive());
  EXPECT_EQ(rt->localPosition(), Vec3f(1, 2, 3));
  EXPECT_EQ(rt->localScale(), Vec3f(2, 2, 2));
  EXPECT_EQ(rt->anchoredPosition(), Vec2f(1, 2));
  EXPECT_EQ(child->transform().parent(), rt);
  EXPECT_EQ(rt->sceneObject(), o.get());
  // A second UI component keeps it.
  o->AddComponent<engine::Canvas>();
  EXPECT_EQ(&o->transform(), rt);
}

TEST_F(RectTransformTest, SceneFilesKeepTheRectangle) {
  auto o = SceneObject::Create("Panel");
  o->AddComponent<engine::Image>();
  auto& rt = static_cast<RectTransform&>(o->transform());
  rt.SetLayout({0, 1}, {1, 1}, {0.5f, 1}, {3, -4}, {-10, 50});
  const std::string text = engine::SceneFile::SaveText(engine::SceneManager::GetActiveScene());
  engine::Engine::Reset();
  engine::SceneManager::LoadScene("Loaded", [&](engine::Scene& s) { engine::SceneFile::LoadText(s, text); });
  auto loaded = SceneObject::Find("Panel");
  ASSERT_NE(loaded, nullptr);
  auto* back = dynamic_cast<RectTransform*>(&loaded->transform());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->anchorMin(), Vec2f(0, 1));
  EXPECT_EQ(back->anchorMax(), Vec2f(1, 1));
  EXPECT_EQ(back->pivot(), Vec2f(0.5f, 1));
  EXPECT_EQ(back->anchoredPosition(), Vec2f(3, -4));
  EXPECT_EQ(back->sizeDelta(), Vec2f(-10, 50));
  EXPECT_THROW(engine::SceneFile::LoadText(engine::SceneManager::GetActiveScene(),
                                           R"({"format": "vesko-scene", "version": 1, "objects": [)"
                                           R"({"name": "x", "rect": {"pivot": [1]}}]})"),
               engine::SceneFileError);
}

}  // namespace
