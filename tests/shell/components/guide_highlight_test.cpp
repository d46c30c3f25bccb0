// The guide highlight: raising and restoring a canvas, adding and removing
// what it needs, the shared offset, and switching within one frame.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/components/ComponentsWrappers.h"
#include "tests/shell/components/components_test_support.h"

namespace {

using componenttest::ComponentsTest;
using engine::Canvas;
using engine::GraphicRaycaster;
using vesko::GuideHighlight;

TEST(GuideHighlightTable, HoldsHighlightAndTheOffset) {
  using W = StaticWrappers::Vesko_GuideHighlight_Wrap;
  vesko::test::ExpectMemberTable(
      StaticWrappers::ScriptBindingRegistry::GetMemberTable_Vesko_GuideHighlight_Wrap(), W::Constructor,
      {{"Highlight_static", "Highlight", true, engine::script::MemberKind::Method, W::F_Highlight, nullptr},
       {"addSortingOrder_static", "addSortingOrder", true, engine::script::MemberKind::Property, nullptr,
        W::G_addSortingOrder, W::S_addSortingOrder}});
}

TEST(GuideHighlightOrder, AddsInSixtyFourBitsAndWrapsToThirtyTwo) {
  struct Case {
    int32_t order;
    int64_t offset;
    int32_t result;
  };
  const Case cases[] = {
      {5, 2000, 2005},
      {2005, -2000, 5},
      {INT32_MAX, 1, INT32_MIN},
      {INT32_MIN, -1, INT32_MAX},
      {INT32_MIN, static_cast<int64_t>(INT32_MIN), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vesko::OffsetSortingOrder(c.order, c.offset), c.result) << c.order;
}

class GuideHighlightTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    GuideHighlight::addSortingOrder = GuideHighlight::kDefaultAddSortingOrder;
    MakeCanvas();
    target = MakeImage("Target", 300, 250, 100, 100);
  }
  void TearDown() override {
    GuideHighlight::addSortingOrder = GuideHighlight::kDefaultAddSortingOrder;
    ComponentsTest::TearDown();
  }
  std::shared_ptr<engine::SceneObject> target;
};

TEST_F(GuideHighlightTest, RaisesAnExistingCanvasAndRestoresItExactly) {
  auto canvas = target->AddComponent<Canvas>();
  canvas->SetSortingOrder(5);
  canvas->SetAdditionalShaderChannels(engine::kShaderChannelTexCoord2);
  auto raycaster = target->AddComponent<GraphicRaycaster>();
  GuideHighlight::Highlight(target, true);
  GuideHighlight::Highlight(target, true);  // found: nothing added twice
  EXPECT_TRUE(canvas->overrideSorting());
  EXPECT_EQ(canvas->sortingOrder(), 2005);
  EXPECT_EQ(canvas->additionalShaderChannels(), engine::kShaderChannelTexCoord2);
  EXPECT_EQ(target->GetComponents<GraphicRaycaster>().size(), 1u);
  GuideHighlight::Highlight(target, false);
  GuideHighlight::Highlight(target, false);  // cleared once: no second subtraction
  EXPECT_FALSE(canvas->overrideSorting());
  EXPECT_EQ(canvas->sortingOrder(), 5);
  Frame();
  EXPECT_EQ(target->GetComponent<GuideHighlight>(), nullptr);
  EXPECT_TRUE(raycaster->IsAlive());
  EXPECT_TRUE(canvas->IsAlive());
}

TEST_F(GuideHighlightTest, AddsACanvasAndARaycasterAndRemovesThemAtTheEndOfTheFrame) {
  GuideHighlight::Highlight(target, true);
  auto canvas = target->GetComponent<Canvas>();
  auto raycaster = target->GetComponent<GraphicRaycaster>();
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(raycaster, nullptr);
  EXPECT_EQ(canvas->additionalShaderChannels(), 25);
  EXPECT_TRUE(canvas->overrideSorting());
  EXPECT_EQ(canvas->sortingOrder(), 2000);
  GuideHighlight::Highlight(target, false);
  EXPECT_TRUE(canvas->IsAlive());
  Frame();
  EXPECT_FALSE(canvas->IsAlive());
  EXPECT_FALSE(raycaster->IsAlive());
}

TEST_F(GuideHighlightTest, TheOffsetIsReadWhenWakingAndWhenClearing) {
  auto canvas = target->AddComponent<Canvas>();
  GuideHighlight::Highlight(target, true);
  GuideHighlight::addSortingOrder = 3000;
  canvas->SetSortingOrder(canvas->sortingOrder() + 7);  // someone else's change stays
  GuideHighlight::Highlight(target, false);
  EXPECT_EQ(canvas->sortingOrder(), -993);
}

TEST_F(GuideHighlightTest, OffAndOnInOneFrameFindsTheOldOneThenNothingRemains) {
  auto canvas = target->AddComponent<Canvas>();
  GuideHighlight::Highlight(target, true);
  GuideHighlight::Highlight(target, false);
  GuideHighlight::Highlight(target, true);
  EXPECT_EQ(target->GetComponents<GuideHighlight>().size(), 1u);
  EXPECT_EQ(canvas->sortingOrder(), 0);
  Frame();
  EXPECT_EQ(target->GetComponent<GuideHighlight>(), nullptr);
  EXPECT_FALSE(canvas->overrideSorting());
}

TEST_F(GuideHighlightTest, OnlyWhatItAddedIsRemovedAndANeverWokenOneUndoesNothing) {
  // The canvas it found was replaced by someone else's: that one stays.
  auto canvas = target->AddComponent<Canvas>();
  GuideHighlight::Highlight(target, true);
  auto added = target->GetComponent<GraphicRaycaster>();
  engine::DestroyImmediate(canvas);
  auto theirs = target->AddComponent<Canvas>();
  GuideHighlight::Highlight(target, false);
  Frame();
  EXPECT_TRUE(theirs->IsAlive());
  EXPECT_FALSE(added->IsAlive());
  // On an inactive object it never wakes; switching off leaves the
  // object's own canvas and raycaster alone.
  auto sleeper = MakeImage("Sleeper", 100, 100, 10, 10);
  auto ownCanvas = sleeper->AddComponent<Canvas>();
  auto ownRaycaster = sleeper->AddComponent<GraphicRaycaster>();
  sleeper->SetActive(false);
  GuideHighlight::Highlight(sleeper, true);
  GuideHighlight::Highlight(sleeper, false);
  Frame();
  EXPECT_TRUE(ownCanvas->IsAlive());
  EXPECT_TRUE(ownRaycaster->IsAlive());
  EXPECT_EQ(ownCanvas->sortingOrder(), 0);
}

TEST_F(GuideHighlightTest, DestroyingItDirectlyLeavesTheRaisedCanvas) {
  GuideHighlight::Highlight(target, true);
  engine::DestroyImmediate(target->GetComponent<GuideHighlight>());
  EXPECT_EQ(target->GetComponent<Canvas>()->sortingOrder(), 2000);
  EXPECT_NE(target->GetComponent<GraphicRaycaster>(), nullptr);
}

TEST_F(GuideHighlightTest, ScriptsSwitchItAndAnAbsentTargetFails) {
  EXPECT_EQ(Js("const t = Engine.SceneObject.Find('Canvas/Target'); Vesko.GuideHighlight.addSortingOrder = 2.9e9;"
               "const wrapped = Vesko.GuideHighlight.addSortingOrder; Vesko.GuideHighlight.addSortingOrder = 100;"
               "Vesko.GuideHighlight.Highlight(t, true); const c = t.GetComponent(Engine.Canvas);"
               "return [wrapped, c.sortingOrder, c.overrideSorting].join(',')"),
            "2147483647,100,true");
  std::string failure = Js("try { Vesko.GuideHighlight.Highlight(null, true); } catch (e) { return e.message; }");
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")), "[host] Highlight: the target is absent or destroyed");
}

}  // namespace
