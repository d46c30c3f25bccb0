// Component lifecycle orders, end-of-frame destruction, hooks that throw,
// pause and quit.
#include <gmock/gmock.h>

#include "core_test_support.h"

using namespace engine;
using namespace vesko::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Pins down the order in which the engine calls component hooks. Each table row builds its objects
// and drives frames in run, the recorders append to the shared trace, and LifecycleOrder compares
// the complete trace with expected. Rows add markers such as "--" to separate phases, and some
// clear the trace midway so that only the later calls count. The tests after the table cover what
// a trace alone does not show, such as logged exceptions, refused calls and dead handles.
struct LifecycleCase {
  const char* name;
  std::function<void()> run;
  std::vector<std::string> expected;
};

// GoogleTest finds this function by argument type and prints the name; otherwise it would dump the
// bytes of the struct.
void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

void Frame() { Engine::RunFrame(0.02f); }

// Called while the tests are being registered, before any SetUp, so building the table must not
// touch the engine. That work belongs inside the lambdas.
std::vector<LifecycleCase> Cases() {
  return {
      {"added to an active object",
       [] {
         auto o = SceneObject::Create("o");
         // Awake and OnEnable run inside this call, before the marker. Start waits for the first
         // frame and does not come again in the second.
         o->AddComponent<Recorder>("A");
         Trace().push_back("--");
         Frame();
         Frame();
       },
       {"A.Awake", "A.OnEnable", "--", "A.Start", "A.Update", "A.LateUpdate", "A.Update", "A.LateUpdate"}},
      {"added inactive, then activated",
       [] {
         auto o = SceneObject::Create("o");
         o->SetActive(false);
         // The object is inactive, so even Awake is held back, and the frame that follows records
         // nothing.
         o->AddComponent<Recorder>("A");
         Frame();
         Trace().push_back("--");
         o->SetActive(true);
         Frame();
       },
       {"--", "A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.LateUpdate"}},
      {"inactive parent, then activated: child wakes too",
       [] {
         auto p = SceneObject::Create("p");
         p->SetActive(false);
         // The child is active by its own flag, yet its parent's state keeps it asleep.
         auto c = SceneObject::Create("c", &p->transform());
         c->AddComponent<Recorder>("C");
         Frame();
         Trace().push_back("--");
         p->SetActive(true);
         p->SetActive(false);
         // The second activation brings OnEnable alone, as Awake runs once. No frame follows, so
         // there is no Start either.
         p->SetActive(true);
       },
       {"--", "C.Awake", "C.OnEnable", "C.OnDisable", "C.OnEnable"}},
      {"disabled before its first frame: no Start until enabled",
       [] {
         auto o = SceneObject::Create("o");
         auto a = o->AddComponent<Recorder>("A");
         // Start is still owed at this point. It comes in the first frame that finds the component
         // enabled.
         a->SetEnabled(false);
         Frame();
         Trace().push_back("--");
         a->SetEnabled(true);
         Frame();
         a->SetEnabled(false);
         Frame();
       },
       {"A.Awake", "A.OnEnable", "A.OnDisable", "--", "A.OnEnable", "A.Start", "A.Update", "A.LateUpdate",
        "A.OnDisable"}},
      {"disabled object component never enabled: destroy skips OnDisable",
       [] {
         auto o = SceneObject::Create("o");
         auto a = o->AddComponent<Recorder>("A");
         a->SetEnabled(false);
         // Drops the OnDisable that SetEnabled(false) has already caused; destroying the object
         // must not call it a second time.
         Trace().clear();
         DestroyImmediate(*o);
       },
       {"A.OnDestroy"}},
      {"destroyed while enabled: at the end of the frame",
       [] {
         auto o = SceneObject::Create("o");
         o->AddComponent<Recorder>("A");
         Frame();
         Trace().clear();
         // Only schedules the destruction: the object still counts as alive and gets a full Update
         // and LateUpdate in the next frame.
         Destroy(*o);
         Trace().push_back(IsAlive(o) ? "alive" : "gone");
         Frame();
         Trace().push_back(IsAlive(o) ? "alive" : "gone");
         Frame();
       },
       {"alive", "A.Update", "A.LateUpdate", "A.OnDisable", "A.OnDestroy", "gone"}},
      {"destroyed at once inside its own update; later components still update",
       [] {
         auto o = SceneObject::Create("o");
         auto a = o->AddComponent<Recorder>("A");
         SceneObject::Create("p")->AddComponent<Recorder>("B");
         Frame();
         Trace().clear();
         // The destroy hooks run nested inside this Update. A gets no LateUpdate afterwards, while
         // B is still reached in the same frame.
         a->onUpdate = [](Recorder& r) { DestroyImmediate(*r.sceneObject()); };
         Frame();
       },
       {"A.Update", "A.OnDisable", "A.OnDestroy", "B.Update", "B.LateUpdate"}},
      {"a later component destroyed at once by an earlier one's update",
       [] {
         auto a = SceneObject::Create("a")->AddComponent<Recorder>("A");
         auto b = SceneObject::Create("b")->AddComponent<Recorder>("B");
         Frame();
         Trace().clear();
         // The captured pointer keeps B's memory valid, but the component is destroyed at once and
         // misses the Update that was due later in this frame.
         a->onUpdate = [b](Recorder&) { DestroyImmediate(*b); };
         Frame();
       },
       {"A.Update", "B.OnDisable", "B.OnDestroy", "A.LateUpdate"}},
      {"parent destroyed: children disabled first, then destroyed, parents first",
       [] {
         auto p = SceneObject::Create("p");
         p->AddComponent<Recorder>("P");
         auto c = SceneObject::Create("c", &p->transform());
         c->AddComponent<Recorder>("C");
         Trace().clear();
         // Goes over the tree twice: OnDisable for parent and child, then OnDestroy in the same
         // order.
         DestroyImmediate(*p);
         Trace().push_back(IsAlive(c) ? "child alive" : "child gone");
       },
       {"P.OnDisable", "C.OnDisable", "P.OnDestroy", "C.OnDestroy", "child gone"}},
      {"object kept across a single-mode load",
       [] {
         SceneManager::RegisterScene("Next", [](Scene&) {
           SceneObject::Create("n")->AddComponent<Recorder>("N");
           // Listed before N.Awake although N has been added by now: components made by a scene
           // builder wake only after the builder returns.
           Trace().push_back("built");
         });
         auto kept = SceneObject::Create("kept");
         kept->AddComponent<Recorder>("K");
         DontDestroyOnLoad(*kept);
         SceneObject::Create("lost")->AddComponent<Recorder>("L");
         Frame();
         Trace().clear();
         // Outside a frame the load happens within this call. The old scene is destroyed first,
         // then the new one is built and woken, so "kept alive" comes after N.OnEnable.
         SceneManager::LoadScene("Next");
         Trace().push_back(IsAlive(kept) ? "kept alive" : "kept gone");
         // K had its Start before the load and does not get another; N starts in this frame.
         Frame();
       },
       {"L.OnDisable", "L.OnDestroy", "built", "N.Awake", "N.OnEnable", "kept alive", "N.Start", "K.Update", "N.Update",
        "K.LateUpdate", "N.LateUpdate"}},
      {"load requested inside an update happens at the end of that frame",
       [] {
         SceneManager::RegisterScene("Next", [](Scene&) { SceneObject::Create("n")->AddComponent<Recorder>("N"); });
         auto a = SceneObject::Create("a")->AddComponent<Recorder>("A");
         Frame();
         Trace().clear();
         // The old scene stays until LateUpdate is done. N wakes at the end of the same frame, but
         // its Start would need another one.
         a->onUpdate = [](Recorder&) { SceneManager::LoadScene("Next"); };
         Frame();
       },
       {"A.Update", "A.LateUpdate", "A.OnDisable", "A.OnDestroy", "N.Awake", "N.OnEnable"}},
      {"component made without an object never wakes",
       [] {
         // With no object there is nothing to wake: toggling, a frame and even destruction call no
         // hook, yet the component is reported as gone.
         auto c = std::make_shared<Recorder>("X");
         c->SetEnabled(false);
         c->SetEnabled(true);
         Frame();
         DestroyImmediate(*c);
         Trace().push_back(IsAlive(c) ? "alive" : "gone");
       },
       {"gone"}},
      {"component removed from a living object",
       [] {
         auto o = SceneObject::Create("o");
         auto a = o->AddComponent<Recorder>("A");
         o->AddComponent<Recorder>("B");
         Trace().clear();
         // Takes effect at once, as the count of 1 shows. B has not seen a frame yet, so its Start
         // comes next.
         o->RemoveComponent(*a);
         Trace().push_back(std::to_string(o->components().size()));
         Frame();
       },
       {"A.OnDisable", "A.OnDestroy", "1", "B.Start", "B.Update", "B.LateUpdate"}},
      {"Awake deactivating its own object: no OnEnable",
       [] {
         auto o = SceneObject::Create("o");
         // Made by hand because Awake runs inside AddComponent: onAwake has to be set before the
         // component is added.
         auto a = std::make_shared<Recorder>("A");
         a->onAwake = [](Recorder& r) { r.sceneObject()->SetActive(false); };
         o->AddComponent(a);
         Frame();
         Trace().push_back("--");
         // Awake has already run, so only the OnEnable it prevented is made up for.
         o->SetActive(true);
       },
       {"A.Awake", "--", "A.OnEnable"}},
      {"pause, resume and quit",
       [] {
         SceneObject::Create("o")->AddComponent<Recorder>("A");
         auto off = SceneObject::Create("off")->AddComponent<Recorder>("D");
         // D is disabled and gets neither the pause nor the quit call.
         off->SetEnabled(false);
         Frame();
         Trace().clear();
         Application::Pause(true);
         // Repeating the current state notifies nobody, so a single Pause(true) is recorded.
         Application::Pause(true);
         Application::Pause(false);
         Application::Quit();
         Trace().push_back(Engine::RunFrame(0.02f) ? "ran" : "ended");
         // A further frame after quitting returns false again and does not repeat A.Quit.
         Trace().push_back(Engine::RunFrame(0.02f) ? "ran" : "ended");
       },
       {"A.Pause(true)", "A.Pause(false)", "A.Quit", "ended", "ended"}},
      {"quit requested inside a frame ends that frame, then the quit callbacks",
       [] {
         auto a = SceneObject::Create("o")->AddComponent<Recorder>("A");
         Frame();
         Trace().clear();
         // LateUpdate still runs in this frame; then come the quit callbacks, and RunFrame returns
         // false.
         a->onUpdate = [](Recorder&) { Application::Quit(); };
         Trace().push_back(Engine::RunFrame(0.02f) ? "ran" : "ended");
       },
       {"A.Update", "A.LateUpdate", "A.Quit", "ended"}},
  };
}

class LifecycleOrder : public EngineTest, public ::testing::WithParamInterface<LifecycleCase> {};

// The match is exact, so an extra or missing call fails as surely as a swapped one.
TEST_P(LifecycleOrder, CallsHooksInOrder) {
  GetParam().run();
  EXPECT_THAT(Trace(), ElementsAreArray(GetParam().expected));
}

// Test names may not hold spaces or punctuation: "pause, resume and quit" becomes
// "pause__resume_and_quit". Case names must stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(Table, LifecycleOrder, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n) {
    // The cast matters because isalnum is undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
});

class Lifecycle : public EngineTest {};

// Counts before it throws, so the counters show whether the engine keeps calling a component whose
// hooks fail.
class Thrower : public SceneComponent {
 public:
  int updates = 0, lates = 0;

 protected:
  void Awake() override { throw std::runtime_error("awake failed"); }
  void Update() override {
    ++updates;
    throw std::runtime_error("update failed");
  }
  void LateUpdate() override { ++lates; }
};

TEST_F(Lifecycle, ExceptionInHookIsLoggedAndFrameGoesOn) {
  LogCapture log;
  // Awake throws inside this call, which still returns the component, and the component takes part
  // in later frames.
  auto t = SceneObject::Create("bad")->AddComponent<Thrower>();
  auto r = SceneObject::Create("good")->AddComponent<Recorder>("G");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "awake failed"));
  Frames(2);
  EXPECT_EQ(t->updates, 2);
  EXPECT_EQ(t->lates, 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in Update"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "on 'bad'"));
  EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "G.Update"), 2);
}

TEST_F(Lifecycle, DestroyedObjectIsAbsentAndRefusesUse) {
  auto o = SceneObject::Create("o");
  auto c = o->AddComponent<Recorder>("A");
  // Holding a pointer keeps the memory, not the object's life: IsAlive is false although the
  // handle is not null.
  std::shared_ptr<EngineObject> handle = o;
  DestroyImmediate(*o);
  EXPECT_FALSE(IsAlive(handle));
  EXPECT_FALSE(IsAlive(c));
  EXPECT_EQ(c->sceneObject(), nullptr);
  // Lookups on a destroyed object answer null, while the calls below that would change something
  // throw.
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  EXPECT_THROW(o->AddComponent<Recorder>(), ObjectDestroyedError);
  EXPECT_THROW(o->SetActive(false), ObjectDestroyedError);
  EXPECT_THROW(o->transform().SetParent(nullptr), ObjectDestroyedError);
  EXPECT_THROW(c->StartRoutine(FrameRoutine{}), ObjectDestroyedError);
  EXPECT_FALSE(IsAlive(static_cast<EngineObject*>(nullptr)));
  // Destroying twice is harmless.
  DestroyImmediate(*o);
  Destroy(*o);
  // Runs the end-of-frame step, where a pending second destruction would take effect.
  Frames(1);
}

TEST_F(Lifecycle, EndOfFrameDestructionRunsAfterLateUpdateAndChains) {
  auto a = SceneObject::Create("a")->AddComponent<Recorder>("A");
  auto b = SceneObject::Create("b")->AddComponent<Recorder>("B");
  Frames(1);
  Trace().clear();
  // A destroyed during OnDestroy of another end-of-frame destruction goes in
  // the same frame.
  a->onDestroy = [b](Recorder&) { Destroy(*b->sceneObject()); };
  // B still gets its Update and LateUpdate, as A goes only at the end of the frame.
  a->onUpdate = [](Recorder& r) { Destroy(*r.sceneObject()); };
  Frames(1);
  EXPECT_THAT(Trace(), ElementsAre("A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate", "A.OnDisable", "A.OnDestroy",
                                   "B.OnDisable", "B.OnDestroy"));
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
}

TEST_F(Lifecycle, AddingAComponentTwiceIsRefused) {
  auto a = SceneObject::Create("a");
  auto b = SceneObject::Create("b");
  auto c = a->AddComponent<Recorder>("C");
  // The component already belongs to a. A null pointer, and removal through an object that does
  // not own the component, are refused in the same way.
  EXPECT_THROW(b->AddComponent(c), std::invalid_argument);
  EXPECT_THROW(b->AddComponent(nullptr), std::invalid_argument);
  EXPECT_THROW(b->RemoveComponent(*c), std::invalid_argument);
}

TEST_F(Lifecycle, ShutdownDestroysEverythingWithHooks) {
  SceneObject::Create("a")->AddComponent<Recorder>("A");
  auto k = SceneObject::Create("k");
  k->AddComponent<Recorder>("K");
  DontDestroyOnLoad(*k);
  Trace().clear();
  // The active scene goes before the kept object, and each object is finished before the next,
  // unlike a parent and child destroyed together.
  Engine::Shutdown();
  EXPECT_THAT(Trace(), ElementsAre("A.OnDisable", "A.OnDestroy", "K.OnDisable", "K.OnDestroy"));
  EXPECT_FALSE(IsAlive(k));
}

TEST_F(Lifecycle, FrameRunsServicesAndUiBeforeUpdate) {
  std::vector<std::string>& t = Trace();
  const int s1 = AddFrameService("one", [&] { t.push_back("svc1"); });
  // The exception must stop neither the UI dispatch nor the updates; it is logged under the
  // service's name.
  const int s2 = AddFrameService("two", [&] { throw std::runtime_error("boom"); });
  SetUiDispatch([&] { t.push_back("ui"); });
  LogCapture log;
  SceneObject::Create("a")->AddComponent<Recorder>("A");
  t.clear();
  Frames(1);
  // With services and dispatch removed, the second frame adds only A.Update and A.LateUpdate.
  RemoveFrameService(s1);
  RemoveFrameService(s2);
  SetUiDispatch({});
  Frames(1);
  EXPECT_THAT(t, ElementsAre("svc1", "ui", "A.Start", "A.Update", "A.LateUpdate", "A.Update", "A.LateUpdate"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Frame service 'two' failed"));
}

TEST_F(Lifecycle, RunFrameRejectsBadDelta) {
  EXPECT_THROW(Engine::RunFrame(-1.0f), std::invalid_argument);
  // NaN compares false with every number, so a plain check for a negative delta would let it
  // through.
  EXPECT_THROW(Engine::RunFrame(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
  // The refused calls must not have counted as frames.
  EXPECT_EQ(Time::frameCount(), 0);
}

}  // namespace
