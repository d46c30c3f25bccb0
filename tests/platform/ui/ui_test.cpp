// The UI layer: canvas layout and scaling, the rectangle-plane conversion,
// which raycaster hits what in which order, and the event system's frames.
#include <cmath>
#include <cstdio>

#include "ui_support.h"

namespace {

using engine::Canvas;
using engine::CanvasScaler;
using engine::EventSystem;
using engine::InputInjector;
using engine::RaycastResult;
using engine::Vec2f;
using ::testing::ElementsAre;
using uitest::Probe;
using uitest::UiTest;

// Casts at one screen point with a fresh record and joins the hit objects' names with commas in
// the order RaycastAll returns them. One string then shows both which objects were hit and their
// order, such as "Front,Child,Back"; an empty string means no hit.
std::string Hits(EventSystem& system, Vec2f at) {
  engine::PointerEventRecord record(&system);
  record.position = at;
  std::vector<RaycastResult> hits;
  system.RaycastAll(record, hits);
  std::string out;
  for (const auto& h : hits) out += (out.empty() ? "" : ",") + h.gameObject->Name();
  return out;
}

TEST_F(UiTest, AnOverlayCanvasCoversTheScreenDividedByItsScale) {
  auto o = MakeCanvas();
  auto& rt = *canvas->sceneObject()->transform().SharedAs<engine::RectTransform>();
  EXPECT_EQ(rt.sizeDelta(), Vec2f(1000, 500));
  EXPECT_EQ(rt.position(), engine::Vec3f(500, 250, 0));
  // The canvas keeps covering the screen: at scale 2 its rectangle is 1000/2 by 500/2 = 500x250
  // units, and the local scale of 2 brings it back to 1000x500 pixels.
  canvas->SetScaleFactor(2);
  EXPECT_EQ(rt.sizeDelta(), Vec2f(500, 250));
  EXPECT_EQ(rt.localScale(), engine::Vec3f(2, 2, 2));
  EXPECT_THROW(canvas->SetScaleFactor(0), std::invalid_argument);
  EXPECT_THROW(canvas->SetScaleFactor(NAN), std::invalid_argument);
  // An image anchored to the canvas's top right corner follows it at once.
  auto img = MakeImage("Corner", &o->transform(), 0, 0, 10, 10);
  auto& irt = static_cast<engine::RectTransform&>(img->transform());
  // Anchors and pivot at (1, 1) with no offset put the pivot on the corner itself: (500, 250)
  // canvas units times the scale 2 is (1000, 500).
  irt.SetLayout({1, 1}, {1, 1}, {1, 1}, {0, 0}, {10, 10});
  EXPECT_EQ(irt.position(), engine::Vec3f(1000, 500, 0));
  engine::Screen::SetResolution(800, 400);
  // No frame runs in this test, so the layout is brought up to date by hand. The scale is still 2,
  // and 800x400 pixels become 400x200 units.
  Canvas::UpdateAllLayouts();
  EXPECT_EQ(irt.position(), engine::Vec3f(800, 400, 0));
}

// For MatchWidthOrHeight the scale blends the two ratios of screen to reference as powers. At
// 1080x2340 against 1080x1920 they are 1 and 1.21875; with a match of 0.5 the scale is
// sqrt(1.21875), about 1.10397, and 1080 / 1.10397 is about 978.287. Expand takes the smaller
// ratio and Shrink the larger: 2160x1920 has ratios 2 and 1, which gives widths of 2160 and 1080.
TEST_F(UiTest, TheScalerMatchesInSinglePrecision) {
  struct Case {
    int w, h;
    CanvasScaler::ScreenMatchMode mode;
    float match;
    const char* canvasWidth;
  };
  using M = CanvasScaler::ScreenMatchMode;
  const Case cases[] = {
      {1080, 1920, M::MatchWidthOrHeight, 0.5f, "1080.000000"},
      // Only exact ratios are exact: double precision would give 978.287354.
      {1080, 2340, M::MatchWidthOrHeight, 0.5f, "978.287415"},
      {1080, 2340, M::MatchWidthOrHeight, 0.0f, "1080.000000"},
      {2160, 1920, M::Expand, 0.0f, "2160.000000"},
      {2160, 1920, M::Shrink, 0.0f, "1080.000000"},
      {540, 1920, M::Shrink, 0.0f, "540.000000"},
  };
  auto o = MakeCanvas();
  auto scaler = o->AddComponent<CanvasScaler>();
  scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
  scaler->SetReferenceResolution({1080, 1920});
  auto& rt = static_cast<engine::RectTransform&>(o->transform());
  for (const Case& c : cases) {
    engine::Screen::SetResolution(c.w, c.h);
    scaler->SetScreenMatchMode(c.mode);
    scaler->SetMatchWidthOrHeight(c.match);
    char text[32];
    // Six decimals tell neighbouring floats apart: near 978 they lie about 0.000061 apart, which
    // is just the gap between the two values named in the table. A comparison with a tolerance
    // would accept both.
    std::snprintf(text, sizeof text, "%f", static_cast<double>(rt.sizeDelta().x));
    EXPECT_STREQ(text, c.canvasWidth) << c.w << "x" << c.h;
  }
  // A reference width of zero leaves no usable ratio, and the canvas ends up at scale 1.
  scaler->SetReferenceResolution({0, 1920});
  EXPECT_EQ(canvas->scaleFactor(), 1.0f);
}

// The orthographic size is half the view's height, so 5 gives 10 world units for 500 pixels of
// canvas, a scale of 0.02. The camera looks along +z from -10, and a plane distance of 20 puts the
// canvas at z = 10.
TEST_F(UiTest, ACameraCanvasFillsItsCamerasViewAtItsPlaneDistance) {
  auto camObject = engine::SceneObject::Create("Cam");
  camObject->transform().SetPosition({0, 0, -10});
  auto cam = camObject->AddComponent<engine::Camera>();
  cam->SetOrthographic(true);
  cam->SetOrthographicSize(5);
  auto o = MakeCanvas();
  canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  canvas->SetPlaneDistance(20);
  auto& rt = static_cast<engine::RectTransform&>(o->transform());
  EXPECT_EQ(rt.position(), engine::Vec3f(0, 0, 10));
  EXPECT_NEAR(rt.lossyScale().x, 10.0f / 500.0f, 1e-6f);
  auto img = MakeImage("Centre", &o->transform(), 500, 250, 100, 100);
  EXPECT_EQ(Hits(*system, {500, 250}), "Centre");
  EXPECT_EQ(Hits(*system, {560, 250}), "");
  // Without a live camera it is drawn as an overlay again.
  engine::DestroyImmediate(camObject);
  EXPECT_TRUE(canvas->drawsAsOverlay());
  Canvas::UpdateAllLayouts();
  EXPECT_EQ(rt.position(), engine::Vec3f(500, 250, 0));
}

// The conversion meets the rectangle's infinite plane, not its bounds: (10, 20) lies far outside
// an image that covers 450 to 550 by 200 to 300 and still succeeds. A null camera stands for the
// overlay view, where screen pixels are world units.
TEST_F(UiTest, ThePlaneConversionFailsParallelOrBehindTheRay) {
  auto o = MakeCanvas();
  auto img = MakeImage("Img", &o->transform(), 500, 250, 100, 100);
  auto& rt = static_cast<engine::RectTransform&>(img->transform());
  engine::Vec3f world{7, 7, 7};
  EXPECT_TRUE(engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, {10, 20}, nullptr, world));
  EXPECT_EQ(world, engine::Vec3f(10, 20, 0));
  rt.SetLocalEulerAngles({0, 90, 0});  // edge-on to the view
  // The first call has overwritten the marker value; it is set again to show that a failed
  // conversion leaves the output untouched.
  world = {7, 7, 7};
  EXPECT_FALSE(engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, {10, 20}, nullptr, world));
  EXPECT_EQ(world, engine::Vec3f(7, 7, 7));
  rt.SetLocalEulerAngles({0, 0, 0});
  rt.SetLocalPosition({0, 0, -2000});  // behind the overlay's ray start
  EXPECT_FALSE(engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, {10, 20}, nullptr, world));
  EXPECT_FALSE(engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, {NAN, 20}, nullptr, world));
}

TEST_F(UiTest, HitsComeInDrawingAndSortingOrder) {
  auto root = MakeCanvas();
  auto back = MakeImage("Back", &root->transform(), 500, 250, 400, 400);
  auto front = MakeImage("Front", &root->transform(), 500, 250, 100, 100);
  // Created with no size, then stretched over Back by its anchors, so both cover 300 to 700 by 50
  // to 450. Front covers the 100x100 pixels in their middle.
  auto child = MakeImage("Child", &back->transform(), 0, 0, 0, 0);
  static_cast<engine::RectTransform&>(child->transform()).SetLayout({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Later drawing first; a child draws after its parent.
  EXPECT_EQ(Hits(*system, {500, 250}), "Front,Child,Back");
  EXPECT_EQ(Hits(*system, {650, 250}), "Child,Back");
  // A nested canvas needs its own raycaster; without override sorting it
  // sorts with its parent's order, with it by its own.
  auto nested = back->AddComponent<Canvas>();
  EXPECT_EQ(Hits(*system, {500, 250}), "Front");
  back->AddComponent<engine::GraphicRaycaster>();
  nested->SetSortingOrder(5);
  EXPECT_EQ(Hits(*system, {500, 250}), "Front,Child,Back");
  nested->SetOverrideSorting(true);
  EXPECT_EQ(Hits(*system, {500, 250}), "Child,Back,Front");
  // Not a raycast target, disabled or inactive: no hit.
  front->GetComponent<engine::Image>()->SetRaycastTarget(false);
  child->SetActive(false);
  back->GetComponent<engine::Image>()->SetEnabled(false);
  EXPECT_EQ(Hits(*system, {500, 250}), "");
  // The rectangle's minimum edges are in, its maximum edges out.
  front->GetComponent<engine::Image>()->SetRaycastTarget(true);
  // Front spans 450 to 550 by 200 to 300: its corner (450, 200) counts as inside, while x = 550 is
  // outside.
  EXPECT_EQ(Hits(*system, {450, 200}), "Front");
  EXPECT_EQ(Hits(*system, {550, 250}), "");
}

TEST_F(UiTest, OverlayHitsComeBeforeCameraHitsAndCanvasHitsBeforeColliders) {
  auto camObject = engine::SceneObject::Create("Cam");
  camObject->transform().SetPosition({0, 0, -10});
  auto cam = camObject->AddComponent<engine::Camera>();
  cam->SetOrthographic(true);
  cam->SetOrthographicSize(5);
  camObject->AddComponent<engine::Raycaster2D>();
  auto far = engine::SceneObject::Create("Far");
  far->transform().SetPosition({0, 0, 5});
  far->AddComponent<engine::BoxCollider2D>();
  auto near = engine::SceneObject::Create("Near");
  near->transform().SetPosition({0, 0, 1});
  near->AddComponent<engine::CircleCollider2D>();
  // Lies at z = -20, behind the camera at -10, and so must be missing from both lists below. Near
  // and Far are 11 and 15 units in front of the camera, hence their order.
  auto behind = engine::SceneObject::Create("Behind");
  behind->transform().SetPosition({0, 0, -20});
  behind->AddComponent<engine::BoxCollider2D>();
  MakeCanvas("World");
  // MakeCanvas stores its canvas in the fixture and the next call replaces it, so this one is kept
  // aside.
  auto worldCanvas = canvas;
  worldCanvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
  worldCanvas->SetWorldCamera(cam);
  MakeImage("CameraImage", &worldCanvas->sceneObject()->transform(), 500, 250, 10, 10);
  auto overlay = MakeCanvas("Overlay");
  MakeImage("OverlayImage", &overlay->transform(), 500, 250, 10, 10);
  EXPECT_EQ(Hits(*system, {500, 250}), "OverlayImage,CameraImage,Near,Far");
  // A second camera drawn later (higher depth) comes first.
  auto top = engine::SceneObject::Create("Top");
  auto topCam = top->AddComponent<engine::Camera>();
  topCam->SetOrthographic(true);
  topCam->SetDepth(1);
  top->transform().SetPosition({0, 0, -10});
  top->AddComponent<engine::Raycaster2D>();
  // Both cameras see the same two colliders and each raycaster reports its own hits, so Near and
  // Far appear twice. CameraImage follows the first pair because its canvas belongs to the camera
  // of lower depth.
  EXPECT_EQ(Hits(*system, {500, 250}), "OverlayImage,Near,Far,CameraImage,Near,Far");
}

// ------------------------------------------------------------------ dispatch

class DispatchTest : public UiTest {
 protected:
  // The base set-up has to run first because it resets the engine and sets the 1000x500 screen. In
  // pixels, Panel covers 100 to 500 by 50 to 450, Button 250 to 350 by 200 to 300 inside it, and
  // Other 750 to 850 by 200 to 300. The positions in the tests below rest on these numbers.
  void SetUp() override {
    UiTest::SetUp();
    auto root = MakeCanvas();
    panel = MakeImage("Panel", &root->transform(), 300, 250, 400, 400);
    button = MakeImage("Button", &panel->transform(), 0, 0, 100, 100);
    auto& brt = static_cast<engine::RectTransform&>(button->transform());
    brt.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
    other = MakeImage("Other", &root->transform(), 800, 250, 100, 100);
    panel->AddComponent<Probe>();
    button->AddComponent<Probe>();
    other->AddComponent<Probe>();
  }
  std::shared_ptr<engine::SceneObject> panel, button, other;
};

TEST_F(DispatchTest, HoverEntersAndExitsOnlyTheChangedPartOfTheChain) {
  MoveTo(300, 250);
  EXPECT_THAT(Take(), ElementsAre("Button enter", "Panel enter"));
  // x = 150 is left of Button but inside Panel. Panel stays in the hovered chain, so it gets a
  // move and no second enter.
  MoveTo(150, 250);
  EXPECT_THAT(Take(), ElementsAre("Button exit", "Panel move"));
  MoveTo(150, 250);
  EXPECT_THAT(Take(), ElementsAre());
  MoveTo(800, 250);
  EXPECT_THAT(Take(), ElementsAre("Panel exit", "Other enter", "Other move"));
  EXPECT_TRUE(system->IsPointerOverGameObject());
  MoveTo(999, 499);
  EXPECT_THAT(Take(), ElementsAre("Other exit"));
  EXPECT_FALSE(system->IsPointerOverGameObject());
}

TEST_F(DispatchTest, PressAndReleaseInOneFrameClickAndAReleaseOffTheObjectDoesNot) {
  engine::InputInjector::SetMousePosition({300, 250});
  InputInjector::PressButton(0);
  InputInjector::ReleaseButton(0);
  Frame();
  EXPECT_THAT(Take(), ElementsAre("Button enter", "Panel enter", "Button down 0", "Button up 0", "Button click 0"));
  InputInjector::PressButton(0);
  Frame();
  // The pointer leaves with the button held, far beyond the drag distance. The drag, the release
  // and the end of the drag still go to Button, where the press began, and Other under the pointer
  // gets no release and no click.
  MoveTo(800, 250);
  InputInjector::ReleaseButton(0);
  Frame();
  EXPECT_THAT(Take(), ElementsAre("Button down 0", "Button exit", "Panel exit", "Other enter", "Other move",
                                  "Button begin drag", "Button drag", "Button up 0", "Button end drag"));
}

TEST_F(DispatchTest, ADragBeginsAtTheThresholdAndCancelsTheClick) {
  struct Case {
    float moveBy;
    bool drags;
  };
  for (const Case& c : {Case{9.9f, false}, Case{10.0f, true}}) {
    SCOPED_TRACE(c.moveBy);
    MoveTo(300, 250);
    InputInjector::PressButton(0);
    Frame();
    Take();
    MoveTo(300 + c.moveBy, 250);
    InputInjector::ReleaseButton(0);
    Frame();
    if (c.drags) {
      // The pointer is at x = 310, still inside Button's edge at 350, so the click is missing
      // because of the drag and not because the pointer left.
      EXPECT_THAT(Take(), ElementsAre("Button move", "Panel move", "Button begin drag", "Button drag", "Button up 0",
                                      "Button end drag"));
    } else {
      EXPECT_THAT(Take(), ElementsAre("Button move", "Panel move", "Button up 0", "Button click 0"));
    }
    MoveTo(300, 250);
    Take();
  }
}

TEST_F(DispatchTest, ButtonsAreSeparatePointersAndAReleaseWithARepressComesFirst) {
  MoveTo(300, 250);
  Take();
  InputInjector::PressButton(1);
  Frame();
  InputInjector::PressButton(0);
  InputInjector::ReleaseButton(1);
  Frame();
  EXPECT_THAT(Take(), ElementsAre("Button down 1", "Button down 0", "Button up 1", "Button click 1"));
  // Released and pressed again between two frames.
  InputInjector::ReleaseButton(0);
  InputInjector::PressButton(0);
  Frame();
  EXPECT_THAT(Take(), ElementsAre("Button up 0", "Button click 0", "Button down 0"));
  // One click of button 0 has been delivered, yet the count is 2: the second press is already
  // counted. The records go by button, and index 3 has none.
  EXPECT_EQ(system->pointerRecord(0)->clickCount, 2);
  EXPECT_THROW(system->pointerRecord(3), std::out_of_range);
}

TEST_F(DispatchTest, ATouchHoversOnlyWhileDown) {
  InputInjector::TouchBegin({300, 250});
  Frame();
  EXPECT_THAT(Take(), ElementsAre("Button enter", "Panel enter", "Button down 0"));
  EXPECT_TRUE(system->IsPointerOverGameObject());
  InputInjector::TouchEnd({300, 250});
  Frame();
  EXPECT_THAT(Take(), ElementsAre("Button up 0", "Button click 0", "Button exit", "Panel exit"));
  EXPECT_FALSE(system->IsPointerOverGameObject());
  // A pointer resting where a touch ended hovers nothing.
  Frame();
  EXPECT_THAT(Take(), ElementsAre());
}

TEST_F(DispatchTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
  class Thrower : public engine::SceneComponent, public engine::PointerEnterHandler {
   public:
    void OnPointerEnter(const engine::PointerRecordPtr&) override { throw std::runtime_error("boom"); }
  };
  button->AddComponent<Thrower>();
  engine::LogCapture log;
  MoveTo(300, 250);
  EXPECT_THAT(Take(), ElementsAre("Button enter", "Panel enter"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "UI event handler on 'Button' failed: boom"));
}

TEST_F(DispatchTest, DestroyedObjectsDropOutOfTheRecord) {
  MoveTo(300, 250);
  InputInjector::PressButton(0);
  Frame();
  Take();
  // Destroyed while it is pressed and hovered; Panel lies under the same point and takes over as
  // the hovered object.
  engine::DestroyImmediate(button);
  InputInjector::ReleaseButton(0);
  Frame();
  // The release and the click went with the button; the panel stays hovered.
  EXPECT_THAT(Take(), ElementsAre());
  EXPECT_EQ(system->pointerRecord(0)->pointerEnter, panel);
}

}  // namespace
