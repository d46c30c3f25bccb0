// The UI manager: what its wake finds, its reads, and the pointer-over-UI
// test on desktop and on phones.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/UIWrappers.h"
#include "tests/shell/components/components_test_support.h"

namespace {

using componenttest::ComponentsTest;
using engine::InputInjector;
using engine::script::MemberKind;
using vesko::UIManager;

TEST(UIManagerTable, HoldsItsReadsTheTestAndInstance) {
  using W = StaticWrappers::Vesko_UIManager_Wrap;
  constexpr auto P = MemberKind::Property;
  vesko::test::ExpectMemberTable(StaticWrappers::ScriptBindingRegistry::GetMemberTable_Vesko_UIManager_Wrap(),
                                 W::Constructor,
                                 {{"Camera", "Camera", false, P, nullptr, W::G_Camera},
                                  {"Canvas", "Canvas", false, P, nullptr, W::G_Canvas},
                                  {"Scaler", "Scaler", false, P, nullptr, W::G_Scaler},
                                  {"Raycaster", "Raycaster", false, P, nullptr, W::G_Raycaster},
                                  {"canvasSize", "canvasSize", false, P, nullptr, W::G_canvasSize},
                                  {"IsPointerOverGameObject_static", "IsPointerOverGameObject", true,
                                   MemberKind::Method, W::F_IsPointerOverGameObject, nullptr},
                                  {"Instance_static", "Instance", true, P, nullptr, W::G_Instance}});
}

TEST_F(ComponentsTest, TheManagerFindsTheFirstActiveCanvasAtOrBelowIt) {
  auto top = engine::SceneObject::Create("Top");
  top->AddComponent<engine::CanvasScaler>();  // on the manager's object, not the canvas's: unused
  auto hidden = engine::SceneObject::Create("Hidden", &top->transform());
  hidden->AddComponent<engine::Canvas>();
  hidden->SetActive(false);
  auto shown = engine::SceneObject::Create("Shown", &top->transform());
  auto canvas = shown->AddComponent<engine::Canvas>();
  auto raycaster = shown->AddComponent<engine::GraphicRaycaster>();
  auto first = top->AddComponent<UIManager>();
  EXPECT_EQ(UIManager::Instance(), first);
  EXPECT_EQ(first->canvas(), canvas);
  EXPECT_EQ(first->raycaster(), raycaster);
  EXPECT_EQ(first->scaler(), nullptr);
  EXPECT_EQ(first->camera(), nullptr);
  EXPECT_EQ(first->canvasSize(), engine::Vec2f(1000, 500));
  // Its own object's canvas comes first; the later manager is Instance.
  auto own = top->AddComponent<engine::Canvas>();
  auto second = top->AddComponent<UIManager>();
  EXPECT_EQ(UIManager::Instance(), second);
  EXPECT_EQ(second->canvas(), own);
  EXPECT_EQ(first->canvas(), canvas);
}

TEST_F(ComponentsTest, WithoutACanvasTheManagerWarnsAndItsReadsFail) {
  engine::LogCapture log;
  auto o = engine::SceneObject::Create("Bare");
  auto manager = o->AddComponent<UIManager>();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "UIManager: no active canvas under 'Bare'"));
  EXPECT_EQ(UIManager::Instance(), manager);
  EXPECT_THROW(manager->camera(), engine::ObjectDestroyedError);
  EXPECT_THROW(manager->canvasSize(), engine::ObjectDestroyedError);
  EXPECT_EQ(Js("const m = Vesko.UIManager.Instance; let t; try { m.canvasSize; } catch (e) { t = e.message; }"
               "return [m.Canvas, m.Scaler, t.startsWith('[host] UIManager.canvasSize')].join(',')"),
            ",,true");
  EXPECT_EQ(Js("const m = new Vesko.UIManager(); return [m.Canvas, Vesko.UIManager.Instance === m].join(',')"),
            ",false");
}

// After a touch has ended the pointer rests over the button: phones ask the
// raycasters at that position, desktops the event system's hover.
TEST_F(ComponentsTest, PointerOverUiAfterATouchEndsDependsOnThePlatform) {
  EXPECT_EQ(Js("try { Vesko.UIManager.IsPointerOverGameObject(); } catch (e) { return e.message.split(',')[0]; }"),
            "[host] IsPointerOverGameObject: there is no current event system");
  MakeCanvas();
  MakeImage("Button", 300, 250, 100, 100);
  InputInjector::TouchBegin({300, 250});
  Frame();
  EXPECT_TRUE(UIManager::IsPointerOverGameObject());
  InputInjector::TouchEnd({300, 250});
  Frame();
  struct Case {
    engine::RuntimePlatform platform;
    bool over;
  };
  for (const Case& c : {Case{engine::RuntimePlatform::LinuxPlayer, false}, Case{engine::RuntimePlatform::Android, true},
                        Case{engine::RuntimePlatform::IPhonePlayer, true}}) {
    engine::ApplicationSettings settings;
    settings.platform = c.platform;
    engine::Application::Configure(settings);
    EXPECT_EQ(UIManager::IsPointerOverGameObject(), c.over) << static_cast<int>(c.platform);
  }
  // Any hit counts on a phone, a collider's too.
  InputInjector::SetMousePosition({900, 100});
  Frame();
  EXPECT_FALSE(UIManager::IsPointerOverGameObject());
  auto cam = engine::SceneObject::Create("Cam");
  cam->transform().SetPosition({0, 0, -10});
  cam->AddComponent<engine::Camera>()->SetOrthographic(true);
  cam->AddComponent<engine::Raycaster2D>();
  auto crate = engine::SceneObject::Create("Crate");
  crate->transform().SetPosition({8, -3, 0});
  crate->AddComponent<engine::BoxCollider2D>();
  EXPECT_TRUE(UIManager::IsPointerOverGameObject());
  EXPECT_EQ(Js("return Vesko.UIManager.IsPointerOverGameObject()"), "true");
}

}  // namespace
