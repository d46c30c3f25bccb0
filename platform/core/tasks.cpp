// Tasks, the main task context, cancellation and delays.
#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "platform/core/internal.h"

namespace engine {

namespace {
using Clock = std::chrono::steady_clock;

// Runs task continuations on the main thread in turns, and builds timers, task completion,
// cancellation and delays on top. Completing a task hands its continuations to
// ScheduleContinuation, which queues them for the current turn or the next one. RunTurn fires due
// timers first, then runs the queued functions until the current turn has no more. The queues and
// timers share one mutex, while each task and each cancel state has its own. Callbacks run after
// these locks are released, because they may call back into the same code.
struct Timer {
  Clock::time_point due;
  uint64_t id;
  std::function<void()> fire;
};

// mutex guards all the other fields. Timer ids start at 1, so 0 can mean "no timer" elsewhere.
struct ContextState {
  std::mutex mutex;
  std::deque<std::function<void()>> next;  // for the next turn
  std::deque<std::function<void()>> tail;  // continuations of this turn
  bool inTurn = false;
  std::thread::id main = std::this_thread::get_id();
  std::vector<Timer> timers;
  uint64_t nextTimerId = 1;
};

ContextState& Ctx() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static ContextState* s = new ContextState();
  return *s;
}

void RunGuarded(std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    Log::Error("Exception in a task continuation: " + detail::ExceptionText(std::current_exception()));
  }
}

uint64_t AddTimer(Clock::time_point due, std::function<void()> fire) {
  auto& c = Ctx();
  std::lock_guard lock(c.mutex);
  const uint64_t id = c.nextTimerId++;
  c.timers.push_back(Timer{due, id, std::move(fire)});
  return id;
}

void RemoveTimer(uint64_t id) {
  auto& c = Ctx();
  std::lock_guard lock(c.mutex);
  std::erase_if(c.timers, [id](const Timer& t) { return t.id == id; });
}

void FireDueTimers() {
  auto& c = Ctx();
  const auto now = Clock::now();
  std::vector<Timer> due;
  {
    std::lock_guard lock(c.mutex);
    // Timers not yet due move to the front and stay. With now at 100 and due times 90, 150 and 80,
    // the list keeps 150 and the others fire as 80, 90.
    auto it = std::stable_partition(c.timers.begin(), c.timers.end(), [now](const Timer& t) { return t.due > now; });
    due.assign(std::make_move_iterator(it), std::make_move_iterator(c.timers.end()));
    c.timers.erase(it, c.timers.end());
  }
  std::stable_sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
  // Fired without the lock, since a callback may add or remove timers. RemoveTimer can't stop a
  // timer already moved into this batch.
  for (auto& t : due) RunGuarded(t.fire);
}
}  // namespace

// ------------------------------------------------------------------ context
void TaskContext::Post(std::function<void()> fn) {
  if (!fn) return;
  auto& c = Ctx();
  std::lock_guard lock(c.mutex);
  c.next.push_back(std::move(fn));
}

size_t TaskContext::RunTurn() {
  auto& c = Ctx();
  {
    std::lock_guard lock(c.mutex);
    c.main = std::this_thread::get_id();
  }
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(c.mutex);
    // Functions posted from here on land in the emptied queue and wait for the next turn.
    batch.swap(c.next);
    c.inTurn = true;
  }
  // Timers fire inside the turn, so what they complete continues in it.
  FireDueTimers();
  // Counts queued functions, including ones that throw, but not timers. Two posted functions, one
  // of which completes a task with one continuation, give 3.
  size_t count = 0;
  for (;;) {
    for (auto& fn : batch) {
      RunGuarded(fn);
      ++count;
    }
    // Cleared before locking, because destroying a function can destroy a waiting coroutine, whose
    // locals may queue work and need this mutex.
    batch.clear();
    std::lock_guard lock(c.mutex);
    if (c.tail.empty()) {
      c.inTurn = false;
      break;
    }
    batch.swap(c.tail);
  }
  return count;
}

size_t TaskContext::PendingCount() {
  auto& c = Ctx();
  std::lock_guard lock(c.mutex);
  // Leaves out timers and the batch being run.
  return c.next.size() + c.tail.size();
}

bool TaskContext::IsMainThread() {
  auto& c = Ctx();
  std::lock_guard lock(c.mutex);
  return c.main == std::this_thread::get_id();
}

namespace detail {
void ScheduleContinuation(std::function<void()> fn) {
  auto& c = Ctx();
  std::lock_guard lock(c.mutex);
  // A task completed on another thread during a turn goes to the next turn, so only main-thread
  // completions prolong the current one.
  if (c.inTurn && c.main == std::this_thread::get_id()) {
    c.tail.push_back(std::move(fn));
  } else {
    c.next.push_back(std::move(fn));
  }
}

void SetMainThread() {
  auto& c = Ctx();
  std::lock_guard lock(c.mutex);
  c.main = std::this_thread::get_id();
}

void ResetTasks() {
  auto& c = Ctx();
  // Dropping queued continuations destroys the coroutines waiting on them,
  // whose locals may queue more; repeat until quiet.
  for (int round = 0; round < 100; ++round) {
    // Declared outside the locked block, so their contents are destroyed at the end of the round
    // with the mutex free. nextTimerId is not reset, so an old id can't remove a newer timer.
    std::deque<std::function<void()>> next, tail;
    std::vector<Timer> timers;
    {
      std::lock_guard lock(c.mutex);
      next.swap(c.next);
      tail.swap(c.tail);
      timers.swap(c.timers);
      c.inTurn = false;
    }
    if (next.empty() && tail.empty() && timers.empty()) break;
  }
}

// ------------------------------------------------------------------ task state
TaskStateBase::~TaskStateBase() = default;

std::exception_ptr TaskStateBase::exception() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void TaskStateBase::AddContinuation(std::function<void()> fn) {
  if (!fn) return;
  {
    std::lock_guard lock(mutex_);
    // Checked under the lock that TryComplete holds, so a continuation is either in the list it
    // takes or sees the finished status and is scheduled below. None is lost between the two.
    if (status_.load(std::memory_order_relaxed) == TaskStatus::Pending) {
      continuations_.push_back(std::move(fn));
      return;
    }
  }
  ScheduleContinuation(std::move(fn));
}

// The first completion wins; later ones return false and change nothing. If store throws, the task
// stays pending.
bool TaskStateBase::TryComplete(TaskStatus status, std::exception_ptr error, const std::function<void()>& store) {
  std::vector<std::function<void()>> continuations;
  {
    std::lock_guard lock(mutex_);
    if (status_.load(std::memory_order_relaxed) != TaskStatus::Pending) return false;
    if (store) store();
    error_ = std::move(error);
    // Stored last with release order, so a thread that reads the status with acquire order also
    // sees the result and error.
    status_.store(status, std::memory_order_release);
    continuations.swap(continuations_);
  }
  for (auto& fn : continuations) ScheduleContinuation(std::move(fn));
  return true;
}

// Drops the waiting continuations without running them and leaves the status pending.
void TaskStateBase::Abandon() {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (status_.load(std::memory_order_relaxed) != TaskStatus::Pending) return;
    dropped.swap(continuations_);
  }
  // Destroyed outside the lock: destroying a waiting coroutine may touch
  // other tasks.
  dropped.clear();
}

std::function<void()> MakeResume(std::coroutine_handle<> handle, bool destroyIfDropped) {
  // std::function may be copied, so all copies share one holder and its resumed flag lets the
  // coroutine be resumed through them once at most.
  auto holder = std::make_shared<ResumeHolder>();
  holder->handle = handle;
  holder->destroyIfDropped = destroyIfDropped;
  return [holder] {
    if (holder->resumed) return;
    // Set before resuming, because the coroutine may run to its end and leave the handle dangling.
    holder->resumed = true;
    holder->handle.resume();
  };
}

void ThrowTaskNotComplete() { throw std::logic_error("the task has not completed yet"); }
void ThrowNoTaskState() { throw std::logic_error("empty task handle"); }
}  // namespace detail

bool IsOperationCanceled(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    // Rethrowing is the way to learn the type behind an exception_ptr. Classes derived from
    // OperationCanceledError count as canceled too.
    std::rethrow_exception(error);
  } catch (const OperationCanceledError&) {
    return true;
  } catch (...) {
    return false;
  }
}

Task<void> CompletedTask() {
  auto s = std::make_shared<detail::TaskState<void>>();
  s->SetResult();
  return Task<void>(std::move(s));
}

Task<void> YieldTurn() {
  TaskCompletionSource<void> tcs;
  // Post queues for the next turn even from inside a turn. The captured copy keeps the producer
  // alive until then.
  TaskContext::Post([tcs]() mutable { tcs.TrySetResult(); });
  return tcs.GetTask();
}

// ------------------------------------------------------------------ cancellation
namespace detail {
struct CancelState {
  std::mutex mutex;
  bool canceled = false;
  std::vector<std::pair<int, std::function<void()>>> callbacks;
  int nextId = 1;
  std::optional<Clock::time_point> deadline;
  uint64_t timer = 0;

  void Cancel() {
    std::vector<std::pair<int, std::function<void()>>> run;
    {
      std::lock_guard lock(mutex);
      if (canceled) return;
      canceled = true;
      // Taken out under the lock and run after it, so callbacks may use the token. Unregister has
      // no effect on a callback already taken.
      run.swap(callbacks);
    }
    for (auto& [id, fn] : run) RunGuarded(fn);
  }
};
}  // namespace detail

namespace {
void ArmDeadline(const std::shared_ptr<detail::CancelState>& s, int ms) {
  const auto due = Clock::now() + std::chrono::milliseconds(ms);
  uint64_t old = 0;
  {
    std::lock_guard lock(s->mutex);
    if (s->canceled) return;
    s->deadline = due;
    old = s->timer;
  }
  // Replaces the earlier limit: CancelAfter(500) at time 0, then CancelAfter(200) at 100, leaves
  // one timer due at 300.
  if (old != 0) RemoveTimer(old);
  // A weak pointer, so a pending timer does not keep an otherwise unused cancel state alive.
  std::weak_ptr<detail::CancelState> weak = s;
  const uint64_t id = AddTimer(due, [weak] {
    if (auto st = weak.lock()) st->Cancel();
  });
  std::lock_guard lock(s->mutex);
  s->timer = id;
}
}  // namespace

bool CancellationToken::IsCancellationRequested() const {
  if (!state_) return false;
  bool expired = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->canceled) return true;
    expired = state_->deadline && Clock::now() >= *state_->deadline;
  }
  // The deadline can pass before a turn fires its timer. With a 50 ms limit, asking at 60 ms in a
  // long frame cancels here and runs the callbacks on this thread.
  if (expired) state_->Cancel();
  return expired;
}

void CancellationToken::ThrowIfCancellationRequested() const {
  if (IsCancellationRequested()) throw OperationCanceledError();
}

int CancellationToken::Register(std::function<void()> callback) const {
  if (!state_ || !callback) return 0;
  if (!IsCancellationRequested()) {
    std::lock_guard lock(state_->mutex);
    // Checked again under the lock, since another thread may cancel after the first check. The
    // callback is moved only when stored, so it is still intact for the direct call below.
    if (!state_->canceled) {
      const int id = state_->nextId++;
      state_->callbacks.emplace_back(id, std::move(callback));
      return id;
    }
  }
  RunGuarded(callback);
  return 0;
}

void CancellationToken::Unregister(int id) const {
  if (!state_ || id == 0) return;
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->callbacks, [id](const auto& p) { return p.first == id; });
}

CancellationTokenSource::CancellationTokenSource() : state_(std::make_shared<detail::CancelState>()) {}

CancellationTokenSource::CancellationTokenSource(int millisecondsLimit) : CancellationTokenSource() {
  if (millisecondsLimit < -1) {
    throw std::invalid_argument("CancellationTokenSource: time limit " + std::to_string(millisecondsLimit) +
                                " ms is below -1 (-1 means no limit)");
  }
  if (millisecondsLimit == 0) {
    // Set directly, without Cancel: no token exists yet, so there are no callbacks to run.
    state_->canceled = true;
  } else if (millisecondsLimit > 0) {
    ArmDeadline(state_, millisecondsLimit);
  }
}

void CancellationTokenSource::Cancel() { state_->Cancel(); }

void CancellationTokenSource::CancelAfter(int millisecondsLimit) {
  if (millisecondsLimit < -1) {
    throw std::invalid_argument("CancelAfter: time limit below -1");
  }
  if (millisecondsLimit == 0) {
    Cancel();
  } else if (millisecondsLimit > 0) {
    ArmDeadline(state_, millisecondsLimit);
  } else {
    // -1 lifts a limit not yet reached; a source already canceled stays canceled.
    uint64_t old = 0;
    {
      std::lock_guard lock(state_->mutex);
      state_->deadline.reset();
      old = std::exchange(state_->timer, 0);
    }
    if (old != 0) RemoveTimer(old);
  }
}

Task<void> Delay(int milliseconds, CancellationToken token) {
  if (milliseconds < -1) throw std::invalid_argument("Delay: time below -1");
  TaskCompletionSource<void> tcs;
  if (token.IsCancellationRequested()) {
    tcs.TrySetCanceled();
    return tcs.GetTask();
  }
  uint64_t timer = 0;
  // -1 creates no timer, leaving cancellation as the way to end the delay. 0 still goes through a
  // timer, so it completes in a later turn, not inline.
  if (milliseconds >= 0) {
    timer = AddTimer(Clock::now() + std::chrono::milliseconds(milliseconds), [tcs]() mutable { tcs.TrySetResult(); });
  }
  if (token.CanBeCanceled()) {
    // If the timer wins, a later cancellation finds the task complete and TrySetCanceled does
    // nothing. If the token is canceled by now, the callback runs at once and reg is 0, which
    // Unregister ignores.
    const int reg = token.Register([tcs, timer]() mutable {
      if (timer != 0) RemoveTimer(timer);
      tcs.TrySetCanceled();
    });
    // The registration goes once the delay completes, so a long-lived token
    // does not collect callbacks.
    tcs.GetTask().OnCompleted([token, reg] { token.Unregister(reg); });
  }
  return tcs.GetTask();
}

}  // namespace engine
