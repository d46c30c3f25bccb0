// Transforms with parents, hierarchy queries, scenes.
#include <gmock/gmock.h>

#include "core_test_support.h"

using namespace engine;
using namespace vesko::test;

namespace {

// Checks how objects are placed, found and owned as they move between parents and scenes. The
// transform tests set local values on a parent and compare the child's world values with sums
// worked out by hand. The query tests search small trees by path, class and active state. The last
// ones load scenes and reset the engine, then use the handles they still hold to see which objects
// survived. Objects go into the active scene unless they are given a parent, and several counts
// depend on that.
class SceneGraph : public EngineTest {};

// Allows a small error per comparison, since rotations go through sines and cosines that do not
// come out exact. On failure it prints both vectors.
void ExpectNear(Vec3f a, Vec3f b, float eps = 1e-4f) {
  EXPECT_TRUE(ApproxEqual(a, b, eps)) << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                      << ", " << b.z << ")";
}

TEST_F(SceneGraph, WorldAndLocalWithParents) {
  auto p = SceneObject::Create("p");
  Transform& pt = p->transform();
  pt.SetLocalPosition({10, 0, 0});
  pt.SetLocalRotation(Quatf::Euler(0, 90, 0));
  pt.SetLocalScale({2, 2, 2});
  auto c = SceneObject::Create("c", &pt);
  Transform& ct = c->transform();
  ExpectNear(ct.position(), {10, 0, 0});  // made at the parent's origin
  ct.SetLocalPosition({0, 0, 1});
  // Parent turned 90 degrees about y: local forward points along world +x;
  // scale 2 doubles the offset.
  ExpectNear(ct.position(), {12, 0, 0});
  // The parent's scale 2 times the child's own 1.
  ExpectNear(ct.lossyScale(), {2, 2, 2});
  EXPECT_TRUE(ApproxEqual(ct.rotation(), Quatf::Euler(0, 90, 0)));
  ct.SetPosition({10, 4, 0});
  // The world offset from the parent is (0, 4, 0). A turn about y leaves y alone, and dividing by
  // the scale 2 gives (0, 2, 0).
  ExpectNear(ct.localPosition(), {0, 2, 0});
  ExpectNear(ct.InverseTransformPoint(ct.position()), {0, 0, 0});
  ExpectNear(pt.TransformPoint({0, 0, 1}), {12, 0, 0});
  ExpectNear(pt.localToWorldMatrix().MultiplyPoint3x4({0, 0, 1}), {12, 0, 0});
  // The way back: (12, 0, 0) less the parent's position is (2, 0, 0), turned back it is (0, 0, 2),
  // and halved it is (0, 0, 1).
  ExpectNear(pt.worldToLocalMatrix().MultiplyPoint3x4({12, 0, 0}), {0, 0, 1});
  // A direction of length 1, so the parent's scale does not show in it.
  ExpectNear(pt.forward(), {1, 0, 0});

  // Re-parenting keeps the world pose by default...
  auto q = SceneObject::Create("q");
  q->transform().SetLocalPosition({-5, 0, 0});
  const Vec3f before = ct.position();
  ct.SetParent(&q->transform());
  ExpectNear(ct.position(), before);
  // The new parent has scale 1, so the child's own scale must have become 2 to keep this value.
  ExpectNear(ct.lossyScale(), {2, 2, 2});
  EXPECT_TRUE(ApproxEqual(ct.rotation(), Quatf::Euler(0, 90, 0)));
  // ...or keeps the local values.
  ct.SetParent(&pt, false);
  // Under q the local position was (10, 4, 0) less (-5, 0, 0), which is (15, 4, 0). Those numbers
  // are now simply read relative to p, so the world position jumps.
  ExpectNear(ct.localPosition(), {15, 4, 0});
  ct.SetParent(nullptr);
  EXPECT_EQ(ct.parent(), nullptr);
  // Without a parent c counts as a root, next to p and q.
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 3);
}

TEST_F(SceneGraph, HierarchyQueries) {
  auto root = SceneObject::Create("root");
  auto a = SceneObject::Create("a", &root->transform());
  auto b = SceneObject::Create("b", &root->transform());
  auto a1 = SceneObject::Create("a1", &a->transform());
  EXPECT_EQ(root->transform().childCount(), 2);
  EXPECT_EQ(root->transform().GetChild(1), &b->transform());
  // With two children the valid indices are 0 and 1. Anything outside, negative included, throws
  // instead of returning null.
  EXPECT_THROW(root->transform().GetChild(2), std::out_of_range);
  EXPECT_THROW(root->transform().GetChild(-1), std::out_of_range);
  EXPECT_EQ(root->transform().Find("a/a1"), &a1->transform());
  // The path starts at direct children, and a1 is a grandchild. SceneObject::Find below does find
  // it by its bare name.
  EXPECT_EQ(root->transform().Find("a1"), nullptr);
  EXPECT_EQ(root->transform().Find("a/zz"), nullptr);
  EXPECT_EQ(a1->transform().root(), &root->transform());
  EXPECT_TRUE(a1->transform().IsChildOf(root->transform()));
  EXPECT_EQ(a1->scene(), &SceneManager::GetActiveScene());
  b->transform().SetAsFirstSibling();
  // The order was a, b and is now b, a.
  EXPECT_EQ(b->transform().GetSiblingIndex(), 0);
  EXPECT_EQ(SceneObject::Find("a1"), a1);
  EXPECT_EQ(SceneObject::Find("root/a/a1"), a1);
  a->SetActive(false);
  EXPECT_EQ(SceneObject::Find("a1"), nullptr);  // inactive objects are not found
  // Switching off a hides everything below it but leaves a1's own flag set, so a1 shows again once
  // a is active.
  EXPECT_FALSE(a1->activeInHierarchy());
  EXPECT_TRUE(a1->activeSelf());
  // No cycles.
  EXPECT_THROW(root->transform().SetParent(&a1->transform()), std::invalid_argument);
  // An object as its own parent is the shortest cycle and is refused like the longer one.
  EXPECT_THROW(root->transform().SetParent(&root->transform()), std::invalid_argument);
}

class Base : public SceneComponent {};
// Lets the queries ask for Base and find an object of a subclass.
class Derived : public Base {};
class Other : public SceneComponent {};

TEST_F(SceneGraph, ComponentQueries) {
  auto root = SceneObject::Create("root");
  auto child = SceneObject::Create("child", &root->transform());
  auto hidden = SceneObject::Create("hidden", &root->transform());
  auto grand = SceneObject::Create("grand", &child->transform());
  hidden->SetActive(false);
  auto hiddenD = hidden->AddComponent<Derived>();
  auto grandD = grand->AddComponent<Derived>();
  auto rootO = root->AddComponent<Other>();
  EXPECT_EQ(root->GetComponent<Other>(), rootO);
  // Looks at this object only. The Derived further down does not count.
  EXPECT_EQ(root->GetComponent<Base>(), nullptr);
  EXPECT_EQ(grand->GetComponent<Base>(), grandD);  // derived classes match
  EXPECT_EQ(root->GetComponentInChildren<Base>(), grandD);
  EXPECT_EQ(root->GetComponentInChildren<Base>(true), grandD);  // depth-first, child before hidden
  // The flag also applies to the object the search starts from: hidden is inactive, so even its
  // own component is passed over.
  EXPECT_EQ(hidden->GetComponentInChildren<Base>(), nullptr);
  EXPECT_EQ(hidden->GetComponentInChildren<Base>(true), hiddenD);
  EXPECT_EQ(root->GetComponentsInChildren<Base>(true).size(), 2u);
  // Walks upwards from grand through child to root.
  EXPECT_EQ(grand->GetComponentInParent<Other>(), rootO);
  EXPECT_EQ(root->GetComponentInChildren<SceneComponent>(), rootO);  // self first
  // Only grandD counts, because hiddenD sits on an inactive object. Passing true brings in both.
  EXPECT_EQ(FindObjectsOfType<Base>().size(), 1u);
  EXPECT_EQ(FindObjectsOfType<Base>(true).size(), 2u);
  EXPECT_EQ(grandD->GetComponent<Derived>(), grandD);
}

TEST_F(SceneGraph, ScenesCreateActivateAndLoad) {
  Scene& first = SceneManager::GetActiveScene();
  Scene& extra = SceneManager::CreateScene("Extra");
  EXPECT_TRUE(extra.isLoaded());
  // Names identify scenes, so a second one with the same name is refused.
  EXPECT_THROW(SceneManager::CreateScene("Extra"), std::invalid_argument);
  SceneManager::SetActiveScene(extra);
  auto o = SceneObject::Create("in extra");
  EXPECT_EQ(o->scene(), &extra);
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  EXPECT_EQ(SceneManager::GetSceneByName("Extra"), &extra);
  // A child moved under an object of another scene moves with it.
  auto f = SceneObject::Create("f");
  SceneManager::SetActiveScene(first);
  auto g = SceneObject::Create("g");
  // g was made in first, while f belongs to extra.
  g->transform().SetParent(&f->transform());
  EXPECT_EQ(g->scene(), &extra);

  LogCapture log;
  // An unknown name does not throw: the plain load logs an error, and the async one returns null,
  // so callers have to check the result.
  SceneManager::LoadScene("Nowhere");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "'Nowhere'"));
  EXPECT_EQ(SceneManager::LoadSceneAsync("Nowhere"), nullptr);

  SceneManager::RegisterScene("Level", [](Scene& s) {
    SceneObject::Create("level object");
    (void)s;
  });
  EXPECT_TRUE(SceneManager::HasScene("Level"));
  auto kept = SceneObject::Create("kept");
  DontDestroyOnLoad(*kept);
  auto op = SceneManager::LoadSceneAsync("Level");
  ASSERT_NE(op, nullptr);
  // The async load only takes effect in the next frame, and until then the old objects are still
  // alive.
  EXPECT_FALSE(op->IsDone());
  EXPECT_TRUE(IsAlive(o));
  Frames(1);
  EXPECT_TRUE(op->IsDone());
  EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
  // Both o and g were in extra, so the load clears every open scene and not just the active one.
  EXPECT_FALSE(IsAlive(o));
  EXPECT_FALSE(IsAlive(g));
  EXPECT_TRUE(IsAlive(kept));
  // Neither extra nor first is counted any more, and the kept object adds no scene to the count.
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level");
  EXPECT_NE(SceneObject::Find("level object"), nullptr);
  EXPECT_NE(SceneObject::Find("kept"), nullptr);
  // The reference can still be asked after the unload, but the scene can no longer be made active.
  EXPECT_FALSE(extra.isLoaded());
  EXPECT_THROW(SceneManager::SetActiveScene(extra), std::invalid_argument);
}

TEST_F(SceneGraph, DontDestroyOnLoadNeedsARoot) {
  LogCapture log;
  auto p = SceneObject::Create("p");
  auto c = SceneObject::Create("c", &p->transform());
  // A child depends on its parent, so the call only warns, and c goes away with the next load.
  DontDestroyOnLoad(*c);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "root objects"));
  SceneManager::LoadScene("Empty", {});
  EXPECT_FALSE(IsAlive(c));
}

TEST_F(SceneGraph, HandlesOutliveTheGraph) {
  std::shared_ptr<Transform> t;
  std::shared_ptr<SceneObject> child;
  {
    auto p = SceneObject::Create("p");
    child = SceneObject::Create("c", &p->transform());
    // Holds the transform alone, without a handle to its object p.
    t = p->transformPtr();
    // Works at once, without a frame, and takes the child with it.
    DestroyImmediate(*p);
  }
  SceneManager::LoadScene("Other", {});
  // Throws away the engine's state while t and child are still held here.
  Engine::Reset();
  // The memory stays valid; everything reports absence.
  EXPECT_FALSE(IsAlive(t));
  EXPECT_EQ(t->sceneObject(), nullptr);
  EXPECT_EQ(t->parent(), nullptr);
  EXPECT_EQ(t->childCount(), 0);
  EXPECT_FALSE(IsAlive(child));
  EXPECT_EQ(child->transform().parent(), nullptr);
}

}  // namespace
