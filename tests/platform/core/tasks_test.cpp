// Tasks, the main task context, cancellation and delays.
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "core_test_support.h"

using namespace engine;
using namespace vesko::test;
using ::testing::ElementsAre;

namespace {

// Drives coroutines by hand, one turn of the main task context at a time, and checks at which turn
// each step runs. A task runs at once up to its first unfinished await, and the rest is queued for
// a later turn. TurnUntil serves the tests that depend on real time, giving other threads a chance
// to run between turns. Counted objects inside coroutines show whether their frames are still
// alive.
class Tasks : public EngineTest {
 protected:
  // Runs turns until `done` holds (bounded by a generous real-time limit).
  static bool TurnUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      // Gives up after ten seconds, so a task that does not finish fails the test instead of
      // hanging it.
      if (std::chrono::steady_clock::now() > limit) return false;
      TaskContext::RunTurn();
      std::this_thread::yield();
    }
    return true;
  }
};

struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  // Declaring this also means there is no implicit move, so moves are counted as copies and the
  // total stays right.
  Counted(const Counted&) { ++alive; }
  ~Counted() { --alive; }
};

// The task and b are taken by value and so live in the coroutine's frame. The trace is a bare
// pointer and must outlive the task.
Task<int> AddLater(Task<int> a, int b, std::vector<std::string>* trace) {
  trace->push_back("before await");
  const int v = co_await a;
  trace->push_back("after await");
  co_return v + b;
}

TEST_F(Tasks, AwaitingACompletedTaskContinuesInline) {
  std::vector<std::string> trace;
  auto t = AddLater(FromResult(2), 3, &trace);
  // No turn has been run: with a finished task the await does not suspend, and the whole body ran
  // inside the call.
  EXPECT_TRUE(t.IsCompleted());
  EXPECT_EQ(t.Result(), 5);
  EXPECT_THAT(trace, ElementsAre("before await", "after await"));
}

TEST_F(Tasks, AwaitingAPendingTaskContinuesOnTheTaskContext) {
  std::vector<std::string> trace;
  TaskCompletionSource<int> tcs;
  auto t = AddLater(tcs.Task(), 1, &trace);
  EXPECT_FALSE(t.IsCompleted());
  tcs.SetResult(41);
  EXPECT_THAT(trace, ElementsAre("before await"));  // not inline in SetResult
  // The result is the number of continuations that ran in this turn.
  EXPECT_EQ(TaskContext::RunTurn(), 1u);
  EXPECT_TRUE(t.IsCompletedSuccessfully());
  EXPECT_EQ(t.Result(), 42);
  // A result can be set once. SetResult throws on a second try, while TrySetResult returns false.
  EXPECT_THROW(tcs.SetResult(1), std::logic_error);
  EXPECT_FALSE(tcs.TrySetResult(1));
}

Task<void> Yields(int* turns) {
  for (int i = 0; i < 3; ++i) {
    co_await YieldTurn();
    ++*turns;
  }
}

TEST_F(Tasks, YieldTurnContinuesAtTheNextTurn) {
  int turns = 0;
  auto t = Yields(&turns);
  // The call ran only to the first yield, before any increment. Each turn then adds one, and the
  // third also ends the loop and the task.
  EXPECT_EQ(turns, 0);
  TaskContext::RunTurn();
  EXPECT_EQ(turns, 1);
  TaskContext::RunTurn();
  EXPECT_EQ(turns, 2);
  TaskContext::RunTurn();
  EXPECT_EQ(turns, 3);
  EXPECT_TRUE(t.IsCompleted());
}

TEST_F(Tasks, OneTurnPerFrame) {
  int turns = 0;
  auto t = Yields(&turns);
  // The third yield is still waiting after two frames.
  Frames(2);
  EXPECT_EQ(turns, 2);
}

Task<int> Fails() {
  // Suspends first, so the caller gets an unfinished task and the exception is stored in a later
  // turn.
  co_await YieldTurn();
  throw std::runtime_error("broken");
}
Task<int> Cancels() {
  throw OperationCanceledError();
  // Not reached, but it makes this function a coroutine. Without it the throw would go straight to
  // the caller instead of into the task.
  co_return 0;
}
Task<std::string> Catches(Task<int> inner) {
  // Handlers are tried in order, so the one for cancellation has to stand before the general one.
  try {
    co_await inner;
  } catch (const OperationCanceledError&) {
    co_return "canceled";
  } catch (const std::exception& e) {
    co_return std::string("failed: ") + e.what();
  }
  co_return "ok";
}

TEST_F(Tasks, FailuresAndCancellationAreDistinct) {
  auto failed = Fails();
  auto canceled = Cancels();
  auto a = Catches(failed);
  auto b = Catches(canceled);
  TurnUntil([&] { return a.IsCompleted() && b.IsCompleted(); });
  EXPECT_TRUE(failed.IsFaulted());
  EXPECT_FALSE(failed.IsCanceled());
  EXPECT_TRUE(canceled.IsCanceled());
  EXPECT_FALSE(canceled.IsFaulted());
  EXPECT_THROW(failed.Result(), std::runtime_error);
  EXPECT_THROW(canceled.Result(), OperationCanceledError);
  EXPECT_EQ(a.Result(), "failed: broken");
  EXPECT_EQ(b.Result(), "canceled");
  EXPECT_TRUE(IsOperationCanceled(canceled.Exception()));
  EXPECT_FALSE(IsOperationCanceled(failed.Exception()));

  TaskCompletionSource<void> tcs;
  // The type of the exception decides the state, so this counts as canceled even though it came in
  // through SetException.
  tcs.SetException(std::make_exception_ptr(OperationCanceledError()));
  EXPECT_TRUE(tcs.Task().IsCanceled());
  TaskCompletionSource<int> pending;
  // Asking for a result too early throws and does not wait. A default-made task behaves the same.
  EXPECT_THROW(pending.Task().Result(), std::logic_error);
  EXPECT_THROW(Task<int>().Result(), std::logic_error);
}

TEST_F(Tasks, TypeErasedHandleAndContinuations) {
  TaskCompletionSource<std::string> tcs;
  // Drops the result type but shares the task's state, so a result set later is visible through
  // it.
  TaskBase base = tcs.Task();
  std::vector<std::string> seen;
  base.OnCompleted([&] { seen.push_back("done"); });
  tcs.SetResult("value");
  EXPECT_TRUE(seen.empty());
  TaskContext::RunTurn();
  EXPECT_THAT(seen, ElementsAre("done"));
  // any_cast needs the exact stored type, std::string, although the value was given as a literal.
  EXPECT_EQ(std::any_cast<std::string>(base.ResultAny()), "value");
  base.OnCompleted([&] { seen.push_back("late"); });  // already complete: next turn
  TaskContext::RunTurn();
  EXPECT_THAT(seen, ElementsAre("done", "late"));
}

TEST_F(Tasks, CompletionFromAnotherThreadContinuesOnTheMainThread) {
  TaskCompletionSource<int> tcs;
  std::thread::id ranOn;
  tcs.Task().OnCompleted([&] { ranOn = std::this_thread::get_id(); });
  // The copy of tcs shares its state with the one outside, and mutable is needed so that the copy
  // can be changed.
  std::thread worker([tcs]() mutable {
    tcs.SetResult(7);
    TaskContext::Post([] {});
  });
  // After the join the result is certain to be set and the continuation queued, so one turn is
  // enough.
  worker.join();
  TaskContext::RunTurn();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

Task<void> WaitsOn(Task<int> t) {
  Counted c;
  co_await t;
}

TEST_F(Tasks, AbandonedWaitsEndTheirCoroutines) {
  {
    TaskCompletionSource<int> tcs;
    auto w = WaitsOn(tcs.Task());
    // The lambda captures nothing, because the closure is gone after this statement while its
    // coroutine is still suspended. What the coroutine needs comes in as a parameter.
    auto outer = [](Task<void> inner) -> Task<void> {
      Counted c;
      co_await inner;
    }(w);
    // One from WaitsOn and one from outer, both stopped at their awaits.
    EXPECT_EQ(Counted::alive, 2);
  }
  // The producer is gone: nothing can complete the task; the waiting
  // coroutines were destroyed with their locals instead of lingering.
  EXPECT_EQ(Counted::alive, 0);

  auto y = []() -> Task<void> {
    Counted c;
    co_await YieldTurn();
  }();
  EXPECT_EQ(Counted::alive, 1);
  Engine::Reset();  // drops the queued turn
  EXPECT_EQ(Counted::alive, 0);
}

TEST_F(Tasks, CancellationSourceTimeLimits) {
  // -1 means no limit and 0 means canceled from the start. Anything lower is refused.
  EXPECT_FALSE(CancellationTokenSource(-1).IsCancellationRequested());
  EXPECT_TRUE(CancellationTokenSource(0).IsCancellationRequested());
  EXPECT_THROW(CancellationTokenSource(-2), std::invalid_argument);
  EXPECT_FALSE(CancellationToken().CanBeCanceled());
  EXPECT_FALSE(CancellationToken::None().IsCancellationRequested());

  CancellationTokenSource timed(5);
  int fired = 0;
  timed.Token().Register([&] { ++fired; });
  EXPECT_TRUE(TurnUntil([&] { return fired == 1; }));
  EXPECT_TRUE(timed.Token().IsCancellationRequested());
  EXPECT_THROW(timed.Token().ThrowIfCancellationRequested(), OperationCanceledError);

  CancellationTokenSource manual;
  int a = 0, b = 0;
  auto token = manual.Token();
  token.Register([&] { ++a; });
  // The id is what takes this one callback off again, so b stays 0 after the cancel.
  const int id = token.Register([&] { ++b; });
  token.Unregister(id);
  manual.Cancel();
  // The second call does nothing, so a ends at 1.
  manual.Cancel();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  int late = 0;
  // Nothing is left registered, so the id returned is 0.
  EXPECT_EQ(token.Register([&] { ++late; }), 0);  // already canceled: runs at once
  EXPECT_EQ(late, 1);
}

TEST_F(Tasks, DelayCompletesOrIsCanceled) {
  auto d = Delay(1);
  EXPECT_TRUE(TurnUntil([&] { return d.IsCompleted(); }));
  EXPECT_TRUE(d.IsCompletedSuccessfully());

  CancellationTokenSource cts;
  // With -1 the delay has no end of its own, and only the token can finish it.
  auto never = Delay(-1, cts.Token());
  TaskContext::RunTurn();
  EXPECT_FALSE(never.IsCompleted());
  cts.Cancel();
  // Canceled as soon as Cancel returns, without a turn in between.
  EXPECT_TRUE(never.IsCanceled());
  EXPECT_TRUE(Delay(100000, CancellationTokenSource(0).Token()).IsCanceled());
  EXPECT_THROW(Delay(-5), std::invalid_argument);

  // A time-limited source cancels a long delay.
  CancellationTokenSource limit(5);
  auto longDelay = Delay(100000, limit.Token());
  // The delay is far longer than the source's limit, so it is the limit that ends it.
  EXPECT_TRUE(TurnUntil([&] { return longDelay.IsCompleted(); }));
  EXPECT_TRUE(longDelay.IsCanceled());
}

}  // namespace
