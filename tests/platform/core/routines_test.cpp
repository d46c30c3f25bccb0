// Frame routines: first step synchronous, resume order and timing,
// abandonment, exceptions, waiting on operations, tasks and other routines.
#include <gmock/gmock.h>

#include "core_test_support.h"

using namespace engine;
using namespace vesko::test;
using ::testing::ElementsAre;

namespace {

// Checks when the steps of a routine run within a frame and what happens to its locals when its
// owner goes away. Routines start on a host component that Host creates on first use, and their
// marks go into the trace that also records hooks, so both appear in one order. Counted locals
// reveal whether a suspended routine has really been torn down.
class Routines : public EngineTest {
 protected:
  std::shared_ptr<Recorder> host_ = nullptr;
  Recorder& Host() {
    if (!host_) host_ = SceneObject::Create("host")->AddComponent<Recorder>("H");
    return *host_;
  }
};

void Mark(std::string s) { Trace().push_back(std::move(s)); }
// Adds the frame number, which is 0 before the first frame: "a@1" is a step of a in frame 1.
std::string FrameMark(const char* what) { return std::string(what) + "@" + std::to_string(Time::frameCount()); }

// Placed as a local in routines: the count returns to 0 only when each of them has ended or been
// destroyed while suspended.
struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

// The name is taken by value because the routine outlives the call; a reference could dangle after
// the first wait.
FrameRoutine Steps(std::string name, int n) {
  Mark(FrameMark((name + " begin").c_str()));
  for (int i = 0; i < n; ++i) {
    co_await NextFrame{};
    Mark(FrameMark(name.c_str()));
  }
}

TEST_F(Routines, FirstStepRunsInsideStartAndLaterStepsOncePerFrame) {
  // Creates the host early, so that its Awake and OnEnable entries can be cleared.
  Host();
  Trace().clear();
  Host().StartRoutine(Steps("a", 2));
  Mark("started");
  Host().StartRoutine(Steps("b", 1));
  Frames(3);
  // Waiting routines resume between Update and LateUpdate, in the order they were started.
  EXPECT_THAT(Trace(), ElementsAre("a begin@0", "started", "b begin@0", "H.Start", "H.Update", "a@1", "b@1",
                                   "H.LateUpdate", "H.Update", "a@2", "H.LateUpdate", "H.Update", "H.LateUpdate"));
}

TEST_F(Routines, RoutineStartedDuringUpdateResumesNextFrameNotThisOne) {
  Host().onUpdate = [](Recorder& r) {
    // Limited to frame 1, as later updates would start more routines.
    if (Time::frameCount() == 1) r.StartRoutine(Steps("u", 1));
  };
  Frames(2);
  EXPECT_THAT(Trace(), ::testing::Contains("u begin@1"));
  EXPECT_THAT(Trace(), ::testing::Contains("u@2"));
}

FrameRoutine WaitFor(float seconds, double* resumedAt) {
  co_await WaitSeconds{seconds};
  *resumedAt = Time::time();
}

TEST_F(Routines, WaitSecondsUsesScaledTime) {
  double at = -1;
  Host().StartRoutine(WaitFor(0.25f, &at));
  // Two frames make 0.2, short of 0.25. The third reaches 0.3, so the routine resumes at 0.3 and
  // not at 0.25.
  Frames(2, 0.1f);
  EXPECT_EQ(at, -1);
  Frames(1, 0.1f);
  EXPECT_NEAR(at, 0.3, 1e-6);
  double never = -1;
  // Scaled time stands still, so five frames do not complete even a wait of 0.01.
  Time::SetTimeScale(0.0f);
  Host().StartRoutine(WaitFor(0.01f, &never));
  Frames(5, 0.1f);
  EXPECT_EQ(never, -1);
  Time::SetTimeScale(1.0f);
  Frames(1, 0.1f);
  EXPECT_GT(never, 0);
  EXPECT_THROW(Time::SetTimeScale(-1.0f), std::invalid_argument);
}

FrameRoutine Inner(std::vector<std::string>* out) {
  Counted c;
  out->push_back(FrameMark("inner first"));
  co_await NextFrame{};
  out->push_back(FrameMark("inner second"));
}

FrameRoutine Outer(std::vector<std::string>* out) {
  Counted c;
  out->push_back(FrameMark("outer first"));
  co_await Inner(out);
  out->push_back(FrameMark("outer after inner"));
  co_await Inner(out);
  out->push_back(FrameMark("outer end"));
}

// In frame 1 the first Inner ends, Outer goes on within the same step, and the second Inner runs
// its first step at once. Only its second step needs frame 2.
TEST_F(Routines, NestedRoutineRunsFirstStepAtOnceAndOuterContinuesWhenItEnds) {
  std::vector<std::string> out;
  Host().StartRoutine(Outer(&out));
  EXPECT_THAT(out, ElementsAre("outer first@0", "inner first@0"));
  Frames(2);
  EXPECT_THAT(out, ElementsAre("outer first@0", "inner first@0", "inner second@1", "outer after inner@1",
                               "inner first@1", "inner second@2", "outer end@2"));
  EXPECT_EQ(Counted::alive, 0);
}

FrameRoutine Forever(std::vector<std::string>* out) {
  Counted c;
  co_await Inner(out);  // inner waits; then we loop for ever
  for (;;) co_await NextFrame{};
}

TEST_F(Routines, AbandonmentDestroysLocalsOfTheWholeChain) {
  struct Case {
    const char* name;
    std::function<void(SceneObject&, Recorder&)> end;
    // Whether the action should end the routine. Disabling the component is the one row where it
    // lives on.
    bool ends;
  };
  const Case cases[] = {
      {"object destroyed at once", [](SceneObject& o, Recorder&) { DestroyImmediate(o); }, true},
      {"object destroyed at end of frame",
       [](SceneObject& o, Recorder&) {
         Destroy(o);
         Engine::RunFrame(0.02f);
       },
       true},
      {"object deactivated", [](SceneObject& o, Recorder&) { o.SetActive(false); }, true},
      {"parent deactivated", [](SceneObject& o, Recorder&) { o.transform().parent()->sceneObject()->SetActive(false); },
       true},
      {"component destroyed", [](SceneObject&, Recorder& r) { DestroyImmediate(r); }, true},
      {"StopAllRoutines", [](SceneObject&, Recorder& r) { r.StopAllRoutines(); }, true},
      {"component disabled: routine goes on", [](SceneObject&, Recorder& r) { r.SetEnabled(false); }, false},
      {"scene replaced", [](SceneObject&, Recorder&) { SceneManager::LoadScene("Empty", {}); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one test, so each needs a fresh engine.
    Engine::Reset();
    auto parent = SceneObject::Create("parent");
    auto o = SceneObject::Create("o", &parent->transform());
    auto r = o->AddComponent<Recorder>("R");
    std::vector<std::string> out;
    auto h = r->StartRoutine(Forever(&out));
    EXPECT_EQ(Counted::alive, 2);  // outer and inner locals
    EXPECT_TRUE(h.IsRunning());
    c.end(*o, *r);
    // No frame is run in between, so locals must already be gone when the ending call returns.
    EXPECT_EQ(Counted::alive, c.ends ? 0 : 2);
    EXPECT_EQ(h.IsRunning(), !c.ends);
    const size_t before = out.size();
    Frames(2);
    if (c.ends) {
      EXPECT_EQ(out.size(), before);
    } else {
      // The surviving routine reaches "inner second" in the next frame, taking the list from 1
      // entry to 2.
      EXPECT_GT(out.size(), before);
    }
  }
  Engine::Reset();
  EXPECT_EQ(Counted::alive, 0);
}

FrameRoutine DestroysItsOwnObject(SceneComponent* self, int* after) {
  Counted c;
  co_await NextFrame{};
  // The routine is executing here, so its frame cannot be freed yet. It goes on to the next wait
  // and ends there, which leaves the counter at 1.
  DestroyImmediate(*self->sceneObject());
  ++*after;  // the step runs to its end
  co_await NextFrame{};
  ++*after;
}

TEST_F(Routines, RoutineDestroyingItsOwnObjectEndsAfterTheStep) {
  int after = 0;
  Host().StartRoutine(DestroysItsOwnObject(&Host(), &after));
  Frames(3);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(Counted::alive, 0);
}

FrameRoutine Throws(bool first) {
  // The function is a coroutine because of the co_await below, so this throw also happens inside a
  // step and not while the arguments are evaluated.
  if (first) throw std::runtime_error("first step failed");
  co_await NextFrame{};
  throw std::runtime_error("later step failed");
}

FrameRoutine CatchesInner(std::string* caught) {
  try {
    co_await Throws(false);
  } catch (const std::runtime_error& e) {
    *caught = e.what();
  }
}

TEST_F(Routines, ExceptionsAreLoggedAtErrorOrReachTheAwaitingRoutine) {
  LogCapture log;
  Host().StartRoutine(Throws(true));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "first step failed"));
  Host().StartRoutine(Throws(false));
  std::string caught;
  Host().StartRoutine(CatchesInner(&caught));
  Frames(2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "later step failed"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "routine of"));
  EXPECT_EQ(caught, "later step failed");
  // The exception that CatchesInner handles is not logged; only the two uncaught ones count.
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

// Taking the pointer by value keeps the operation alive for as long as the routine waits.
FrameRoutine AwaitsOperation(std::shared_ptr<ManualAsyncOperation> op, int64_t* at) {
  co_await op;
  *at = Time::frameCount();
}

FrameRoutine AwaitsTask(Task<int> t, int* value, std::string* error) {
  try {
    *value = co_await t;
  } catch (const std::exception& e) {
    *error = e.what();
  }
}

FrameRoutine AwaitsCondition(bool* flag, int64_t* at) {
  co_await WaitUntil{[flag] { return *flag; }};
  *at = Time::frameCount();
}

TEST_F(Routines, WaitsForOperationsTasksConditionsAndOtherRoutines) {
  auto op = std::make_shared<ManualAsyncOperation>();
  int64_t opAt = 0, condAt = 0;
  bool flag = false;
  Host().StartRoutine(AwaitsOperation(op, &opAt));
  Host().StartRoutine(AwaitsCondition(&flag, &condAt));
  TaskCompletionSource<int> ok, bad;
  int value = 0, unused = 0;
  std::string err, noErr;
  Host().StartRoutine(AwaitsTask(ok.Task(), &value, &noErr));
  Host().StartRoutine(AwaitsTask(bad.Task(), &unused, &err));
  // Nothing is ready during frames 1 and 2. All four waits complete in frame 3, after the results
  // are set.
  Frames(2);
  op->MarkDone();
  flag = true;
  ok.SetResult(42);
  bad.SetException(std::make_exception_ptr(std::runtime_error("load failed")));
  EXPECT_EQ(value, 0);  // never inline
  Frames(1);
  EXPECT_EQ(opAt, 3);
  EXPECT_EQ(condAt, 3);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(err, "load failed");
  EXPECT_EQ(noErr, "");

  // Waiting for another routine by its handle.
  auto first = Host().StartRoutine(Steps("x", 2));
  int64_t joinedAt = 0;
  // The values come in as parameters, which are copied into the coroutine. Captures would live in
  // this temporary lambda, which is gone before the routine resumes.
  Host().StartRoutine([](RoutineHandle h, int64_t* at) -> FrameRoutine {
    co_await h;
    *at = Time::frameCount();
  }(first, &joinedAt));
  // Started in frame 3, the awaited routine steps in frames 4 and 5, and the waiting one continues
  // in that same frame 5.
  Frames(3);
  EXPECT_EQ(joinedAt, 5);  // the frame the awaited routine ended
}

TEST_F(Routines, WaitConditionThatThrowsFailsTheRoutine) {
  LogCapture log;
  // The exception comes from the condition, not from the body, yet it ends up in the log like one
  // thrown by the routine.
  Host().StartRoutine(
      []() -> FrameRoutine { co_await WaitUntil{[]() -> bool { throw std::runtime_error("condition broke"); }}; }());
  Frames(1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "condition broke"));
}

TEST_F(Routines, StartOnInactiveObjectIsRefused) {
  LogCapture log;
  auto o = SceneObject::Create("off");
  o->SetActive(false);
  auto r = o->AddComponent<Recorder>("R");
  bool ran = false;
  auto h = r->StartRoutine([](bool* ran) -> FrameRoutine {
    *ran = true;
    co_return;
  }(&ran));
  // Not even the first step may run, although it would normally run inside StartRoutine.
  EXPECT_FALSE(ran);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "not on an active object"));
  auto loose = std::make_shared<Recorder>("L");
  // A component without an object is refused just like one on an inactive object.
  EXPECT_FALSE(loose->StartRoutine(Steps("l", 1)).IsRunning());
}

TEST_F(Routines, StopFromInsideItselfEndsAfterTheStep) {
  int steps = 0;
  RoutineHandle self;
  self = Host().StartRoutine([](int* steps, RoutineHandle* self) -> FrameRoutine {
    Counted c;
    for (;;) {
      // The wait has to come before Stop: self gets its handle only when StartRoutine returns,
      // which is after the first step.
      co_await NextFrame{};
      ++*steps;
      // Takes effect at the next wait, so the loop comes round once and the count stays at 1.
      self->Stop();
    }
  }(&steps, &self));
  Frames(3);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
