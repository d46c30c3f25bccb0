// The polygon hit image and the object references: their tables, the hit
// area, the collider lookup and the name map.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/components/ComponentsWrappers.h"
#include "tests/shell/components/components_test_support.h"

namespace {

using componenttest::ComponentsTest;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using vesko::ObjRefs;
using vesko::PolygonImage;
using vesko::test::ExpectMemberTable;

TEST(PolygonImageTables, HoldTheirMembersInOrder) {
  {
    using W = StaticWrappers::Vesko_PolygonImage_Wrap;
    // The polygon row ends with its getter, so a script can read the collider but has no setter to
    // replace it.
    ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_PolygonImage_Wrap(), W::Constructor,
                      {{"IsRaycastLocationValid", "IsRaycastLocationValid", false, MemberKind::Method,
                        W::M_IsRaycastLocationValid, nullptr},
                       {"polygon", "polygon", false, MemberKind::Property, nullptr, W::G_polygon}});
  }
  {
    using W = StaticWrappers::Vesko_ObjRefs_Wrap;
    constexpr auto P = MemberKind::Property;
    // All three fields have setters, cache included, so the name map can be replaced or dropped
    // from a script too.
    ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_ObjRefs_Wrap(), W::Constructor,
                      {{"GetObj", "GetObj", false, MemberKind::Method, W::M_GetObj, nullptr},
                       {"data", "data", false, P, nullptr, W::G_data, W::S_data},
                       {"objList", "objList", false, P, nullptr, W::G_objList, W::S_objList},
                       {"cache", "cache", false, P, nullptr, W::G_cache, W::S_cache}});
  }
}

// Gives each test a triangular hit area inside a square image, plus direct handles to the object
// and its PolygonImage.
class PolygonImageTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    MakeCanvas();
    // A right triangle filling the lower-left half of a 200x200 image
    // centred at (500, 250): the collider works in world units, which are
    // pixels on an unscaled overlay canvas.
    triangle = MakeImage<PolygonImage>("Triangle", 500, 250, 200, 200);
    image = triangle->GetComponent<PolygonImage>();
    // Points are relative to the image's centre, so the world corners are (400, 150), (600, 150)
    // and (400, 350), and the slanted edge is x + y = 750. The tests use (450, 200), sum 650, as
    // the inside point and (560, 310), sum 870, as the outside one.
    image->polygon()->SetPoints({{-100, -100}, {100, -100}, {-100, 100}});
  }
  std::shared_ptr<engine::SceneObject> triangle;
  std::shared_ptr<PolygonImage> image;
};

TEST_F(PolygonImageTest, OnlyThePolygonWithinTheRectangleIsHit) {
  // Adding the image added its collider.
  EXPECT_EQ(triangle->GetComponents<engine::PolygonCollider2D>().size(), 1u);
  auto system = engine::EventSystem::current();
  // Counts hits through the whole event system, so both the rectangle and the polygon have a say.
  // The direct calls to IsRaycastLocationValid below ask the polygon alone.
  auto hits = [&](engine::Vec2f at) {
    engine::PointerEventRecord r(system.get());
    r.position = at;
    std::vector<engine::RaycastResult> list;
    system->RaycastAll(r, list);
    return list.size();
  };
  EXPECT_EQ(hits({450, 200}), 1u);  // inside the triangle
  EXPECT_EQ(hits({560, 310}), 0u);  // in the rectangle, outside the triangle
  EXPECT_TRUE(image->IsRaycastLocationValid({450, 200}, nullptr));
  EXPECT_FALSE(image->IsRaycastLocationValid({560, 310}, nullptr));
  // The polygon reaching beyond the rectangle does not widen the hit area.
  image->polygon()->SetPoints({{-400, -400}, {400, -400}, {-400, 400}});
  // The corners are now (100, -150), (900, -150) and (100, 650). (300, 100) is inside that
  // triangle but left of and below the rectangle, which starts at (400, 150). The method says yes,
  // and the raycast still drops the point.
  EXPECT_TRUE(image->IsRaycastLocationValid({300, 100}, nullptr));
  EXPECT_EQ(hits({300, 100}), 0u);
}

TEST_F(PolygonImageTest, AParallelViewRayTestsTheOrigin) {
  // A camera looking along +x sees the image's plane edge-on.
  auto side = engine::SceneObject::Create("Side");
  side->transform().SetLocalEulerAngles({0, 90, 0});
  auto camera = side->AddComponent<engine::Camera>();
  // The view ray runs parallel to the image's plane and never meets it, so the origin is tested in
  // its place. The triangle does not cover (0, 0), and the result is false even for a point that
  // hits without a camera.
  EXPECT_FALSE(image->IsRaycastLocationValid({450, 200}, camera.get()));
  // A triangle placed over the world origin: the same point now hits.
  image->polygon()->SetPoints({{-600, -300}, {200, -300}, {-600, 500}});
  // The corners are now (-100, -50), (700, -50) and (-100, 550), which enclose the origin. The
  // screen point (999, 1) has no influence.
  EXPECT_TRUE(image->IsRaycastLocationValid({999, 1}, camera.get()));
}

TEST_F(PolygonImageTest, FindsAReplacedColliderAndFailsWithoutOne) {
  auto first = image->polygon();
  EXPECT_EQ(image->polygon(), first);
  // The collider is gone at once, so the next lookup must neither return the old one nor settle
  // for null: the hit test throws.
  engine::DestroyImmediate(first);
  EXPECT_THROW(image->IsRaycastLocationValid({450, 200}, nullptr), std::runtime_error);
  // A collider added later is picked up without any call to tell the image about it.
  auto second = triangle->AddComponent<engine::PolygonCollider2D>();
  EXPECT_EQ(image->polygon(), second);
  std::string failure =
      Js("try { return new Vesko.PolygonImage().IsRaycastLocationValid(Engine.Vec2f.zero, null); }"
         "catch (e) { return e.message; }");
  // The C++ exception reaches the script as an ordinary Error whose message starts with "[host] ".
  // Whatever follows ",stack:" is cut off before comparing; if that marker is absent, find gives
  // npos and the whole message is compared.
  EXPECT_EQ(failure.substr(0, failure.find(",stack:")), "[host] PolygonImage: no PolygonCollider2D on ''");
}

TEST_F(PolygonImageTest, ScriptsCallTheVirtualTest) {
  EXPECT_EQ(Js("const img = Engine.SceneObject.Find('Canvas/Triangle').GetComponent(Vesko.PolygonImage);"
               "return [img.IsRaycastLocationValid(new Engine.Vec2f(450, 200), null),"
               "  img.IsRaycastLocationValid(new Engine.Vec2f(560, 310), null), img.polygon.points.Count].join(',')"),
            "true,false,3");
}

TEST_F(ComponentsTest, ObjRefsFindsEntriesByExactName) {
  auto refs = engine::SceneObject::Create("Refs")->AddComponent<ObjRefs>();
  auto a = engine::SceneObject::Create("Alpha");
  auto b = engine::SceneObject::Create("Beta");
  // An entry may be a scene object or a component: the second one here is Beta's collider.
  refs->objList = std::make_shared<vesko::ObjectList>(vesko::ObjectList{a, b->AddComponent<engine::BoxCollider2D>()});
  // Must come before the first GetObj, which builds the map from the names as they are at that
  // moment.
  b->GetComponent<engine::BoxCollider2D>()->SetName("Box");
  EXPECT_EQ(refs->GetObj("Alpha"), a);
  EXPECT_EQ(refs->GetObj("alpha"), nullptr);
  EXPECT_EQ(refs->GetObj("Alpha "), nullptr);
  EXPECT_NE(refs->GetObj("Box"), nullptr);
  // A missing name throws here because the map exists. When no map can be built, the same call
  // returns null instead, as the next test shows.
  EXPECT_THROW(refs->GetObj(std::nullopt), std::invalid_argument);
  // The map is built once: later list changes are not seen until it is
  // dropped; a destroyed entry is still found, and tests absent.
  refs->objList->clear();
  engine::DestroyImmediate(a);
  EXPECT_EQ(refs->GetObj("Alpha"), a);
  // Dropping the map makes the next lookup build it again, now from the emptied list, so Alpha is
  // no longer found.
  refs->cache = nullptr;
  EXPECT_EQ(refs->GetObj("Alpha"), nullptr);
}

TEST_F(ComponentsTest, ObjRefsThatCannotBeMappedLogEveryTime) {
  engine::LogCapture log;
  auto refs = engine::SceneObject::Create("Refs")->AddComponent<ObjRefs>();
  EXPECT_EQ(refs->GetObj("x"), nullptr);  // no list
  auto twin = engine::SceneObject::Create("Twin");
  refs->objList = std::make_shared<vesko::ObjectList>(vesko::ObjectList{twin, engine::SceneObject::Create("Twin")});
  EXPECT_EQ(refs->GetObj("Twin"), nullptr);
  // The map is tried before the name is looked at, so this logs the duplicate a third time rather
  // than throwing.
  EXPECT_EQ(refs->GetObj(std::nullopt), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ObjRefs:Refs 内的资源名称重复"));
  // A failed build stores nothing. That is why each lookup tries again and logs again, and why
  // removing the twin below is enough for the next lookup to succeed.
  EXPECT_EQ(refs->cache, nullptr);
  refs->objList->pop_back();
  EXPECT_EQ(refs->GetObj("Twin"), twin);
}

TEST_F(ComponentsTest, ScriptsReachObjRefsListsAndMapsLive) {
  engine::SceneObject::Create("Refs")->AddComponent<ObjRefs>()->objList =
      std::make_shared<vesko::ObjectList>(vesko::ObjectList{engine::SceneObject::Create("Hero")});
  // GetObj runs before r.cache is read because it builds the map. The miss returns null, which
  // join prints as nothing, hence the two commas after Hero.
  EXPECT_EQ(
      Js("const r = Engine.SceneObject.Find('Refs').GetComponent(Vesko.ObjRefs); r.data = 'payload';"
         "const hero = r.GetObj('Hero'); const none = r.GetObj('Villain');"
         "return [r.data, hero.name, none, r.objList.Count, r.cache.Count, r.cache.ContainsKey('Hero')].join(',')"),
      "payload,Hero,,1,1,true");
}

}  // namespace
