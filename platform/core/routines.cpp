// Frame routines: C++20 coroutines advanced once per frame.
#include "platform/core/internal.h"

namespace engine {

using detail::EngineAccess;
using detail::RoutinePromise;
using detail::RoutineState;
using detail::State;

namespace detail {

RoutineState::~RoutineState() {
  if (root) root.destroy();
}

void RoutineState::Stop() {
  if (finished) return;
  if (running) {
    stopRequested = true;
    return;
  }
  finished = true;
  // Destroying the outermost frame destroys the routines it awaits, so every
  // local of the whole chain is destroyed here.
  if (root) std::exchange(root, {}).destroy();
  leaf = {};
}

void ResumeRoutine(const std::shared_ptr<RoutineState>& s) {
  if (s->finished || !s->leaf) return;
  s->running = true;
  s->leaf.resume();
  s->running = false;
  if (s->root && s->root.done()) {
    s->finished = true;
    if (auto error = s->root.promise().exception) {
      Log::Error("Exception in routine of " + s->ownerLabel + ": " + ExceptionText(error));
    }
    std::exchange(s->root, {}).destroy();
    s->leaf = {};
  } else if (s->stopRequested) {
    s->stopRequested = false;
    s->Stop();
  }
}

void ResumeRoutines() {
  auto& st = State();
  const int64_t frame = st.frameCount;
  const size_t n = st.routines.size();
  for (size_t i = 0; i < n && i < st.routines.size(); ++i) {
    std::shared_ptr<RoutineState> s = st.routines[i];
    if (s->finished || !s->leaf) continue;
    RoutinePromise& p = s->leaf.promise();
    if (p.waitFrame >= frame) continue;
    bool ready = true;
    if (p.ready) {
      try {
        ready = p.ready();
      } catch (...) {
        p.waitError = std::current_exception();
        ready = true;
      }
    }
    if (!ready || s->finished) continue;
    p.ready = nullptr;
    ResumeRoutine(s);
  }
  std::erase_if(st.routines, [](const auto& s) { return s->finished; });
}

void StopAllRoutinesForReset() {
  auto& st = State();
  auto all = std::move(st.routines);
  st.routines.clear();
  for (auto& s : all) s->Stop();
}

// ------------------------------------------------------------------ awaiting
void RoutineWait::await_suspend(std::coroutine_handle<RoutinePromise> h) {
  promise = &h.promise();
  promise->ready = std::move(ready);
  promise->waitFrame = State().frameCount;
  promise->waitError = nullptr;
  if (promise->state) promise->state->leaf = h;
}

void RoutineWait::await_resume() {
  if (promise != nullptr && promise->waitError) {
    std::rethrow_exception(std::exchange(promise->waitError, nullptr));
  }
}

bool NestedRoutineWait::await_suspend(std::coroutine_handle<RoutinePromise> outer) {
  RoutinePromise& ip = inner.promise();
  ip.state = outer.promise().state;
  ip.continuation = {};
  // The awaited routine's first step runs at once.
  if (ip.state) ip.state->leaf = inner;
  inner.resume();
  if (inner.done()) {
    if (ip.state) ip.state->leaf = outer;
    return false;  // the outer routine goes straight on
  }
  ip.continuation = outer;
  return true;
}

void NestedRoutineWait::await_resume() {
  if (inner && inner.done() && inner.promise().exception) {
    std::rethrow_exception(std::exchange(inner.promise().exception, nullptr));
  }
}

std::coroutine_handle<> RoutinePromise::FinalAwaiter::await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept {
  RoutinePromise& p = h.promise();
  if (p.continuation) {
    if (p.state) {
      p.state->leaf = std::coroutine_handle<RoutinePromise>::from_address(p.continuation.address());
    }
    return p.continuation;
  }
  return std::noop_coroutine();
}

FrameRoutine RoutinePromise::get_return_object() {
  return FrameRoutine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

RoutineWait RoutinePromise::await_transform(WaitSeconds w) {
  const double until = Time::time() + static_cast<double>(w.seconds);
  return RoutineWait{[until] { return Time::time() >= until; }};
}

RoutineWait RoutinePromise::await_transform(WaitSecondsRealtime w) {
  const double until = Time::realtimeSinceStartup() + static_cast<double>(w.seconds);
  return RoutineWait{[until] { return Time::realtimeSinceStartup() >= until; }};
}

RoutineWait RoutinePromise::await_transform(WaitUntil w) {
  if (!w.condition) throw std::invalid_argument("WaitUntil: no condition");
  return RoutineWait{std::move(w.condition)};
}

RoutineWait RoutinePromise::await_transform(WaitWhile w) {
  if (!w.condition) throw std::invalid_argument("WaitWhile: no condition");
  return RoutineWait{[c = std::move(w.condition)] { return !c(); }};
}

RoutineWait RoutinePromise::AwaitOperation(std::shared_ptr<AsyncOperation> op) {
  if (!op) return RoutineWait{};  // nothing to wait for: the next frame
  return RoutineWait{[op] { return op->IsDone(); }};
}

RoutineWait RoutinePromise::await_transform(AsyncOperation& op) {
  if (auto shared = op.weak_from_this().lock()) return AwaitOperation(std::move(shared));
  AsyncOperation* raw = &op;
  return RoutineWait{[raw] { return raw->IsDone(); }};
}

RoutineWait RoutinePromise::await_transform(const RoutineHandle& other) {
  return RoutineWait{[other] { return !other.IsRunning(); }};
}

NestedRoutineWait RoutinePromise::await_transform(FrameRoutine&& inner) { return NestedRoutineWait{inner.handle()}; }
NestedRoutineWait RoutinePromise::await_transform(FrameRoutine& inner) { return NestedRoutineWait{inner.handle()}; }

}  // namespace detail

// ------------------------------------------------------------------ handles
bool RoutineHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->finished;
}

void RoutineHandle::Stop() {
  if (auto s = state_.lock()) s->Stop();
}

RoutineHandle SceneComponent::StartRoutine(FrameRoutine routine) {
  CheckAlive("StartRoutine");
  if (!routine.valid()) throw std::invalid_argument("StartRoutine: empty routine");
  if (routine.done()) return {};
  if (!EngineAccess::Desired(*this)) {
    Log::Error("Routine couldn't be started because " + EngineAccess::Label(*this) + " is not on an active object");
    return {};
  }
  auto s = std::make_shared<RoutineState>();
  s->root = routine.release();
  s->leaf = s->root;
  s->owner = this;
  s->ownerLabel = EngineAccess::Label(*this);
  s->root.promise().state = s;
  routines_.push_back(s);
  std::erase_if(routines_, [](const auto& w) { return w.expired(); });
  State().routines.push_back(s);
  detail::ResumeRoutine(s);
  return RoutineHandle(s);
}

void SceneComponent::StopRoutine(const RoutineHandle& routine) {
  if (auto s = routine.state_.lock(); s && s->owner == this) s->Stop();
}

void SceneComponent::StopAllRoutines() { EngineAccess::StopRoutines(*this); }

}  // namespace engine
