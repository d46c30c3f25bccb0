// Frame routines: coroutines the frame loop advances once per frame, and
// what they can wait for (frames, seconds, conditions, operations, tasks,
// other routines).
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/core/tasks.h"

namespace engine {

class AsyncOperation;
class FrameRoutine;
class SceneComponent;

namespace detail {
struct EngineAccess;  // the engine's own implementation reaches internals through this
struct RoutineState;
struct RoutinePromise;
}  // namespace detail

// Awaitables inside a FrameRoutine. Each resumes the routine in a later frame.
struct NextFrame {};
struct WaitSeconds {
  float seconds;  // scaled time
};
struct WaitSecondsRealtime {
  float seconds;
};
struct WaitUntil {
  std::function<bool()> condition;
};
struct WaitWhile {
  std::function<bool()> condition;
};

class RoutineHandle {
 public:
  RoutineHandle() = default;
  bool IsRunning() const;
  explicit operator bool() const { return IsRunning(); }
  // Ends the routine (its locals are destroyed).
  void Stop();

 private:
  friend struct detail::EngineAccess;
  friend struct detail::RoutinePromise;
  friend class SceneComponent;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  std::weak_ptr<detail::RoutineState> state_;
};

namespace detail {
struct RoutinePromise;

// Waits of a routine step; the engine polls `ready` once per frame.
struct RoutineWait {
  std::function<bool()> ready;  // null: any later frame
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<RoutinePromise> h);
  void await_resume();
  RoutinePromise* promise = nullptr;
};

template <class T>
struct RoutineTaskWait : RoutineWait {
  std::shared_ptr<TaskState<T>> task;
  decltype(auto) await_resume() {
    RoutineWait::await_resume();
    if constexpr (std::is_void_v<T>) {
      Task<T>(task).Result();
    } else {
      return T(Task<T>(task).Result());
    }
  }
};

struct NestedRoutineWait {
  std::coroutine_handle<RoutinePromise> inner;
  bool await_ready() const noexcept { return !inner || inner.done(); }
  bool await_suspend(std::coroutine_handle<RoutinePromise> outer);
  void await_resume();
};

struct RoutinePromise {
  FrameRoutine get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept;
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() noexcept { exception = std::current_exception(); }

  RoutineWait await_transform(NextFrame) { return RoutineWait{}; }
  RoutineWait await_transform(WaitSeconds w);
  RoutineWait await_transform(WaitSecondsRealtime w);
  RoutineWait await_transform(WaitUntil w);
  RoutineWait await_transform(WaitWhile w);
  RoutineWait await_transform(AsyncOperation& op);
  template <class Op>
  requires std::is_base_of_v<AsyncOperation, Op> RoutineWait await_transform(const std::shared_ptr<Op>& op) {
    return AwaitOperation(std::static_pointer_cast<AsyncOperation>(op));
  }
  RoutineWait await_transform(const RoutineHandle& other);
  NestedRoutineWait await_transform(FrameRoutine&& inner);
  NestedRoutineWait await_transform(FrameRoutine& inner);
  template <class T>
  RoutineTaskWait<T> await_transform(const Task<T>& task) {
    RoutineTaskWait<T> w;
    w.task = task.typed();
    auto s = w.task;
    w.ready = [s] { return s->status() != TaskStatus::Pending; };
    return w;
  }

  RoutineWait AwaitOperation(std::shared_ptr<AsyncOperation> op);

  std::shared_ptr<RoutineState> state;
  std::coroutine_handle<> continuation;  // outer routine awaiting this one
  std::exception_ptr exception;          // escaped this routine
  std::exception_ptr waitError;          // raised by the wait condition
  std::function<bool()> ready;
  int64_t waitFrame = 0;
};
}  // namespace detail

// A routine the engine advances once per frame. Start it with
// SceneComponent::StartRoutine; its first step runs inside that call.
class FrameRoutine {
 public:
  using promise_type = detail::RoutinePromise;
  FrameRoutine() = default;
  explicit FrameRoutine(std::coroutine_handle<promise_type> h) : handle_(h) {}
  FrameRoutine(FrameRoutine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  FrameRoutine& operator=(FrameRoutine&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~FrameRoutine() { reset(); }
  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }
  std::coroutine_handle<promise_type> handle() const { return handle_; }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  std::coroutine_handle<promise_type> handle_;
};

}  // namespace engine
