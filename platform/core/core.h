// The engine core: objects, scene graph, component lifecycle, the frame loop,
// frame routines, tasks, time, log, stored preferences, application facts,
// input, scenes, and the component registry with scene files.
//
// Threads: everything here belongs to the main thread, except Log (any
// thread), TaskContext::Post, TaskCompletionSource completion and
// CancellationTokenSource::Cancel, which may be called from any thread.
#pragma once

#include <any>
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/math/math.h"

namespace engine {

class EngineObject;
class SceneObject;
class SceneComponent;
class Transform;
class Scene;
class AsyncOperation;
class FrameRoutine;
class TaskBase;
template <class T>
class Task;

namespace detail {
struct EngineAccess;  // the engine's own implementation reaches internals through this
struct RoutineState;
struct RoutinePromise;
class TaskStateBase;
template <class T>
class TaskState;
}  // namespace detail

// =================================================================== Log
enum class LogLevel { Info, Warning, Error };

std::string_view ToString(LogLevel level);  // "Info", "Warning", "Error"

namespace Log {
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Write(LogLevel level, std::string_view message);
// Sinks are called one at a time, in registration order, on the logging
// thread. With no sink registered, lines go to standard error.
int AddSink(std::function<void(LogLevel, std::string_view)> sink);
void RemoveSink(int id);
// A sink printing "[Level] message" lines to standard output.
int AddConsoleSink();
}  // namespace Log

// Collects log lines while it lives (for tests). Thread-safe.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<LogLevel, std::string>> lines() const;
  // True when a line of this level contains `text`.
  bool Contains(LogLevel level, std::string_view text) const;
  // Number of lines of this level.
  size_t Count(LogLevel level) const;
  void Clear();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  int sink_ = 0;
};

// =================================================================== Objects
// Use of an object after it was destroyed.
class ObjectDestroyedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Base of every engine object. Objects are owned by shared_ptr; a destroyed
// object stays in memory while handles to it exist but tests as absent.
class EngineObject : public std::enable_shared_from_this<EngineObject> {
 public:
  virtual ~EngineObject();
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Unique within the process, never reused.
  uint64_t Id() const { return id_; }
  // False once destroyed.
  bool IsAlive() const { return alive_; }

  // shared_ptr to this object as T (null when T does not match or the object
  // is not owned by a shared_ptr).
  template <class T>
  std::shared_ptr<T> SharedAs() {
    return std::dynamic_pointer_cast<T>(weak_from_this().lock());
  }
  template <class T>
  std::shared_ptr<const T> SharedAs() const {
    return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
  }

 protected:
  explicit EngineObject(std::string name = {});
  // Called once when the object is destroyed (for objects that are neither
  // scene objects nor components: assets free what they hold here).
  virtual void OnEngineDestroy() {}

 public:
  // Throws ObjectDestroyedError naming `what` when the object is destroyed.
  void CheckAlive(std::string_view what) const;

 private:
  friend struct detail::EngineAccess;
  std::string name_;
  uint64_t id_;
  bool alive_ = true;
  bool destroyPending_ = false;
};

// Null or destroyed objects test as absent.
inline bool IsAlive(const EngineObject* object) { return object != nullptr && object->IsAlive(); }
template <class T>
bool IsAlive(const std::shared_ptr<T>& object) {
  return object != nullptr && object->IsAlive();
}
template <class T>
bool IsAlive(const std::weak_ptr<T>& object) {
  return IsAlive(object.lock());
}

// Destroys at the end of the current frame (or of the next one, when called
// between frames). Scene objects take their children and components along.
void Destroy(EngineObject& object);
void Destroy(const std::shared_ptr<EngineObject>& object);  // null: nothing
// Destroys now.
void DestroyImmediate(EngineObject& object);
void DestroyImmediate(const std::shared_ptr<EngineObject>& object);  // null: nothing

// =================================================================== Async operations
// A long-running engine operation (scene loads, unloading, package work).
// Frame routines can await it.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool IsDone() const { return done_; }
  virtual float Progress() const { return done_ ? 1.0f : progress_; }
  // Called on the main thread when the operation is marked done (at once when
  // already done). Only for operations that finish through MarkDone().
  void OnCompleted(std::function<void()> callback);

 protected:
  void SetProgress(float progress) { progress_ = progress; }
  void MarkDone();

 private:
  bool done_ = false;
  float progress_ = 0.0f;
  std::vector<std::function<void()>> callbacks_;
};

// An operation that someone else completes (useful for tests and adapters).
class ManualAsyncOperation : public AsyncOperation {
 public:
  using AsyncOperation::MarkDone;
  using AsyncOperation::SetProgress;
};

// =================================================================== Tasks
enum class TaskStatus { Pending, Succeeded, Faulted, Canceled };

// A task was canceled (distinct from every other failure).
class OperationCanceledError : public std::runtime_error {
 public:
  OperationCanceledError() : std::runtime_error("The operation was canceled.") {}
  using std::runtime_error::runtime_error;
};

// The main thread's task context: continuations of tasks run here, one turn
// per frame.
class TaskContext {
 public:
  // Runs `fn` at the next turn. Any thread.
  static void Post(std::function<void()> fn);
  // Runs what was posted before this turn, plus the continuations of tasks
  // that complete on the main thread during it. Returns how many ran.
  static size_t RunTurn();
  static size_t PendingCount();
  static bool IsMainThread();
};

namespace detail {
class TaskStateBase {
 public:
  virtual ~TaskStateBase();
  TaskStatus status() const { return status_.load(std::memory_order_acquire); }
  std::exception_ptr exception() const;
  // Runs `fn` on the task context once the task has completed.
  void AddContinuation(std::function<void()> fn);
  // False when already complete. `store` runs under the lock before the
  // status changes (to place the result).
  bool TryComplete(TaskStatus status, std::exception_ptr error,
                   const std::function<void()>& store = {});
  // Nothing can complete the task any more (its producer is gone): the
  // waiting continuations are dropped, which ends the coroutines waiting in
  // them instead of keeping them in memory for ever.
  void Abandon();
  virtual std::any ResultAny() const { return {}; }

 protected:
  mutable std::mutex mutex_;

 private:
  std::atomic<TaskStatus> status_{TaskStatus::Pending};
  std::exception_ptr error_;
  std::vector<std::function<void()>> continuations_;
};

template <class T>
class TaskState final : public TaskStateBase {
 public:
  bool SetResult(T value) {
    return TryComplete(TaskStatus::Succeeded, nullptr,
                       [&] { value_.emplace(std::move(value)); });
  }
  const T& value() const { return *value_; }
  std::any ResultAny() const override {
    if constexpr (std::is_copy_constructible_v<T>) {
      if (status() == TaskStatus::Succeeded) return std::any(*value_);
    }
    return {};
  }

 private:
  std::optional<T> value_;
};

template <>
class TaskState<void> final : public TaskStateBase {
 public:
  bool SetResult() { return TryComplete(TaskStatus::Succeeded, nullptr); }
};

// Owns a suspended task coroutine until it is resumed; destroys it when the
// continuation is dropped without running (an abandoned wait).
struct ResumeHolder {
  std::coroutine_handle<> handle;
  bool destroyIfDropped = false;
  bool resumed = false;
  ResumeHolder() = default;
  ResumeHolder(const ResumeHolder&) = delete;
  ResumeHolder& operator=(const ResumeHolder&) = delete;
  ~ResumeHolder() {
    if (!resumed && destroyIfDropped && handle) handle.destroy();
  }
};
std::function<void()> MakeResume(std::coroutine_handle<> handle, bool destroyIfDropped);

[[noreturn]] void ThrowTaskNotComplete();
[[noreturn]] void ThrowNoTaskState();
}  // namespace detail

// Type-erased task handle (the binding layer holds these).
class TaskBase {
 public:
  TaskBase() = default;
  explicit TaskBase(std::shared_ptr<detail::TaskStateBase> state) : state_(std::move(state)) {}

  bool valid() const { return state_ != nullptr; }
  TaskStatus Status() const { return state().status(); }
  bool IsCompleted() const { return Status() != TaskStatus::Pending; }
  bool IsCompletedSuccessfully() const { return Status() == TaskStatus::Succeeded; }
  bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
  bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
  // The failure of a faulted or canceled task; null otherwise.
  std::exception_ptr Exception() const { return state().exception(); }
  // Runs on the main task context after completion, never inline: when the
  // task completes on the main thread during a turn, later in that turn;
  // otherwise (or when already complete outside a turn) at the next turn.
  void OnCompleted(std::function<void()> continuation) const {
    state().AddContinuation(std::move(continuation));
  }
  // Throws the failure of a faulted or canceled task.
  void ThrowIfFailed() const {
    if (Status() == TaskStatus::Faulted || Status() == TaskStatus::Canceled) {
      std::rethrow_exception(Exception());
    }
  }
  // The result as std::any (empty for void tasks, pending or failed tasks and
  // results that cannot be copied).
  std::any ResultAny() const { return state().ResultAny(); }
  const std::shared_ptr<detail::TaskStateBase>& stateBase() const { return state_; }

 protected:
  detail::TaskStateBase& state() const {
    if (!state_) detail::ThrowNoTaskState();
    return *state_;
  }
  std::shared_ptr<detail::TaskStateBase> state_;
};

namespace detail {
template <class T>
struct TaskPromise;

template <class T>
struct TaskPromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  TaskPromiseBase() = default;
  TaskPromiseBase(const TaskPromiseBase&) = delete;
  ~TaskPromiseBase() { state->Abandon(); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept;
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
  Task<T> get_return_object();
  template <class U>
  void return_value(U&& value) {
    this->state->SetResult(T(std::forward<U>(value)));
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
  Task<void> get_return_object();
  void return_void() { this->state->SetResult(); }
};

template <class P>
struct IsTaskPromise : std::false_type {};
template <class T>
struct IsTaskPromise<TaskPromise<T>> : std::true_type {};
}  // namespace detail

// An operation that completes later with a result or a failure. Copies share
// the same state. Also a coroutine type: `co_return value;`, and
// `co_await task` continues inline when the task is already complete,
// otherwise on the main task context.
template <class T>
class Task : public TaskBase {
 public:
  using promise_type = detail::TaskPromise<T>;
  using value_type = T;

  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : TaskBase(std::move(state)) {}

  // The result; throws the failure of a faulted task, OperationCanceledError
  // for a canceled one, std::logic_error while pending.
  decltype(auto) Result() const {
    auto s = typed();
    switch (s->status()) {
      case TaskStatus::Pending:
        detail::ThrowTaskNotComplete();
      case TaskStatus::Faulted:
      case TaskStatus::Canceled:
        std::rethrow_exception(s->exception());
      case TaskStatus::Succeeded:
        break;
    }
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return static_cast<const T&>(s->value());
    }
  }

  static Task FromException(std::exception_ptr error) {
    auto s = std::make_shared<detail::TaskState<T>>();
    s->TryComplete(TaskStatus::Faulted, std::move(error));
    return Task(std::move(s));
  }
  static Task Canceled() {
    auto s = std::make_shared<detail::TaskState<T>>();
    s->TryComplete(TaskStatus::Canceled, std::make_exception_ptr(OperationCanceledError()));
    return Task(std::move(s));
  }

  std::shared_ptr<detail::TaskState<T>> typed() const {
    if (!state_) detail::ThrowNoTaskState();
    return std::static_pointer_cast<detail::TaskState<T>>(state_);
  }

  struct Awaiter {
    std::shared_ptr<detail::TaskState<T>> s;
    bool await_ready() const noexcept { return s->status() != TaskStatus::Pending; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      s->AddContinuation(detail::MakeResume(h, detail::IsTaskPromise<P>::value));
    }
    decltype(auto) await_resume() const {
      if constexpr (std::is_void_v<T>) {
        Task(s).Result();
      } else {
        return T(Task(s).Result());
      }
    }
  };
  Awaiter operator co_await() const { return Awaiter{typed()}; }
};

template <class T>
Task<T> FromResult(T value) {
  auto s = std::make_shared<detail::TaskState<T>>();
  s->SetResult(std::move(value));
  return Task<T>(std::move(s));
}
Task<void> CompletedTask();

namespace detail {
template <class T>
void TaskPromiseBase<T>::unhandled_exception() noexcept {
  auto error = std::current_exception();
  bool canceled = false;
  try {
    std::rethrow_exception(error);
  } catch (const OperationCanceledError&) {
    canceled = true;
  } catch (...) {
  }
  state->TryComplete(canceled ? TaskStatus::Canceled : TaskStatus::Faulted, error);
}
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
  return Task<T>(this->state);
}
inline Task<void> TaskPromise<void>::get_return_object() { return Task<void>(this->state); }
}  // namespace detail

namespace detail {
// Shared by all copies of one TaskCompletionSource; when the last copy goes
// while the task is pending, the task is abandoned.
template <class T>
struct Producer {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  Producer() = default;
  Producer(const Producer&) = delete;
  ~Producer() { state->Abandon(); }
};
}  // namespace detail

// The producer side of a task. Copies complete the same task. When every
// copy is gone before completion, whatever waits for the task is dropped.
template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource()
      : producer_(std::make_shared<detail::Producer<T>>()), state_(producer_->state) {}
  engine::Task<T> GetTask() const { return engine::Task<T>(state_); }
  engine::Task<T> Task() const { return GetTask(); }

  template <class U = T>
    requires(!std::is_void_v<U>)
  void SetResult(U value) {
    if (!state_->SetResult(std::move(value))) ThrowCompleted();
  }
  template <class U = T>
    requires(std::is_void_v<U>)
  void SetResult() {
    if (!state_->SetResult()) ThrowCompleted();
  }
  template <class U = T>
    requires(!std::is_void_v<U>)
  bool TrySetResult(U value) {
    return state_->SetResult(std::move(value));
  }
  template <class U = T>
    requires(std::is_void_v<U>)
  bool TrySetResult() {
    return state_->SetResult();
  }
  // An OperationCanceledError given here cancels the task instead.
  void SetException(std::exception_ptr error) {
    if (!TrySetException(std::move(error))) ThrowCompleted();
  }
  bool TrySetException(std::exception_ptr error);
  void SetCanceled() {
    if (!TrySetCanceled()) ThrowCompleted();
  }
  bool TrySetCanceled() {
    return state_->TryComplete(TaskStatus::Canceled,
                               std::make_exception_ptr(OperationCanceledError()));
  }

 private:
  [[noreturn]] static void ThrowCompleted() {
    throw std::logic_error("the task has already completed");
  }
  std::shared_ptr<detail::Producer<T>> producer_;
  std::shared_ptr<detail::TaskState<T>> state_;
};

bool IsOperationCanceled(const std::exception_ptr& error);

template <class T>
bool TaskCompletionSource<T>::TrySetException(std::exception_ptr error) {
  if (!error) throw std::invalid_argument("TaskCompletionSource::SetException: null exception");
  const bool canceled = IsOperationCanceled(error);
  return state_->TryComplete(canceled ? TaskStatus::Canceled : TaskStatus::Faulted,
                             std::move(error));
}

// Completes at the task context's next turn.
Task<void> YieldTurn();

namespace detail {
struct CancelState;
}

class CancellationToken {
 public:
  CancellationToken() = default;  // never canceled
  static CancellationToken None() { return {}; }
  bool IsCancellationRequested() const;
  bool CanBeCanceled() const { return state_ != nullptr; }
  // Throws OperationCanceledError once cancellation was requested.
  void ThrowIfCancellationRequested() const;
  // Runs `callback` on cancellation (at once, on this thread, when already
  // canceled). Returns a registration id for Unregister (0 when it ran at once
  // or the token can never be canceled).
  int Register(std::function<void()> callback) const;
  void Unregister(int id) const;

 private:
  friend class CancellationTokenSource;
  explicit CancellationToken(std::shared_ptr<detail::CancelState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::CancelState> state_;
};

class CancellationTokenSource {
 public:
  CancellationTokenSource();  // no time limit
  // -1: no limit; 0: canceled at once; > 0: canceled after that many
  // milliseconds of real time (checked on the main thread at every task
  // turn and whenever the token is asked). Below -1: std::invalid_argument.
  explicit CancellationTokenSource(int millisecondsLimit);
  CancellationToken Token() const { return CancellationToken(state_); }
  void Cancel();
  void CancelAfter(int millisecondsLimit);
  bool IsCancellationRequested() const { return Token().IsCancellationRequested(); }

 private:
  std::shared_ptr<detail::CancelState> state_;
};

// Completes after `milliseconds` of real time (checked at every task turn);
// canceled when `token` is.
Task<void> Delay(int milliseconds, CancellationToken token = {});

// =================================================================== Frame routines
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
    requires std::is_base_of_v<AsyncOperation, Op>
  RoutineWait await_transform(const std::shared_ptr<Op>& op) {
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

// =================================================================== Scene graph
class Transform : public EngineObject {
 public:
  Transform();
  ~Transform() override;

  Vec3f localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3f p) { localPosition_ = p; }
  Quatf localRotation() const { return localRotation_; }
  void SetLocalRotation(Quatf q) { localRotation_ = q; }
  Vec3f localScale() const { return localScale_; }
  void SetLocalScale(Vec3f s) { localScale_ = s; }
  Vec3f localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vec3f deg) { localRotation_ = Quatf::Euler(deg); }

  Vec3f position() const;  // world
  void SetPosition(Vec3f world);
  Quatf rotation() const;  // world
  void SetRotation(Quatf world);
  Vec3f eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vec3f deg) { SetRotation(Quatf::Euler(deg)); }
  // World scale, ignoring the skew that rotated non-uniform parents give.
  Vec3f lossyScale() const;
  Vec3f forward() const { return rotation() * Vec3f::forward(); }
  Vec3f right() const { return rotation() * Vec3f::right(); }
  Vec3f up() const { return rotation() * Vec3f::up(); }

  Vec3f TransformPoint(Vec3f local) const;
  Vec3f InverseTransformPoint(Vec3f world) const;
  Vec3f TransformDirection(Vec3f local) const { return rotation() * local; }
  Vec3f InverseTransformDirection(Vec3f world) const {
    return Quatf::Inverse(rotation()) * world;
  }
  Vec3f TransformVector(Vec3f local) const;  // with scale
  Mat4f localToWorldMatrix() const;
  Mat4f worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  void Translate(Vec3f delta) { SetPosition(position() + delta); }  // world space

  // Re-parents; with worldPositionStays the world position, rotation and
  // scale are kept. Null makes it a root of its scene. A parent inside this
  // object's own subtree: std::invalid_argument.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* parent() const;
  Transform* root() const;
  int childCount() const;
  Transform* GetChild(int index) const;  // std::out_of_range when out of range
  // Direct child by name; "a/b" walks down a path.
  Transform* Find(std::string_view name) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform& ancestor) const;  // true for itself too

  SceneObject* sceneObject() const { return owner_; }
  std::shared_ptr<SceneObject> sceneObjectPtr() const;

 private:
  friend struct detail::EngineAccess;
  friend class SceneObject;
  SceneObject* owner_ = nullptr;
  Vec3f localPosition_{0, 0, 0};
  Quatf localRotation_{0, 0, 0, 1};
  Vec3f localScale_{1, 1, 1};
};

class SceneObject final : public EngineObject {
 public:
  // A new root object of the active scene, active, at the origin.
  static std::shared_ptr<SceneObject> Create(std::string name = "New Object");
  // A new child of `parent` (local position zero), or a root when null.
  static std::shared_ptr<SceneObject> Create(std::string name, Transform* parent);
  // First active object with this name in the loaded scenes; "a/b" is a path
  // from a root.
  static std::shared_ptr<SceneObject> Find(std::string_view nameOrPath);

  ~SceneObject() override;

  Transform& transform() const { return *transform_; }
  const std::shared_ptr<Transform>& transformPtr() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  template <class T, class... A>
  std::shared_ptr<T> AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<SceneComponent, T>, "T must be a SceneComponent");
    CheckAlive("AddComponent");
    auto component = std::make_shared<T>(std::forward<A>(args)...);
    AddComponent(std::static_pointer_cast<SceneComponent>(component));
    return component;
  }
  // Attaches a component made elsewhere; it wakes now when this object is
  // active in a loaded scene. A component attached elsewhere already or
  // destroyed: std::invalid_argument / ObjectDestroyedError.
  std::shared_ptr<SceneComponent> AddComponent(std::shared_ptr<SceneComponent> component);

  template <class T>
  std::shared_ptr<T> GetComponent() const {
    for (const auto& c : components_) {
      if (auto t = std::dynamic_pointer_cast<T>(c); t && t->IsAlive()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& c : components_) {
      if (auto t = std::dynamic_pointer_cast<T>(c); t && t->IsAlive()) out.push_back(std::move(t));
    }
    return out;
  }
  // Depth-first, this object first; inactive objects are skipped unless
  // includeInactive.
  template <class T>
  std::shared_ptr<T> GetComponentInChildren(bool includeInactive = false) const {
    std::shared_ptr<T> found;
    VisitSubtree(includeInactive, [&](const SceneObject& o) {
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<std::shared_ptr<T>> out;
    VisitSubtree(includeInactive, [&](const SceneObject& o) {
      for (auto& c : o.GetComponents<T>()) out.push_back(std::move(c));
      return true;
    });
    return out;
  }
  // This object first, then its parents.
  template <class T>
  std::shared_ptr<T> GetComponentInParent() const {
    for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
      if (auto c = o->GetComponent<T>()) return c;
    }
    return nullptr;
  }
  const std::vector<std::shared_ptr<SceneComponent>>& components() const { return components_; }
  // Destroys the component now (disable and destroy hooks run).
  void RemoveComponent(SceneComponent& component);

  Scene* scene() const { return scene_; }

  // Internal: use Create().
  explicit SceneObject(std::string name);

 private:
  friend struct detail::EngineAccess;
  friend class Transform;
  // fn returns false to stop.
  void VisitSubtree(bool includeInactive, const std::function<bool(const SceneObject&)>& fn) const;

  std::shared_ptr<Transform> transform_;
  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  std::vector<std::shared_ptr<SceneComponent>> components_;
  Scene* scene_ = nullptr;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
};

// Keeps a root object (and its subtree) alive across single-mode scene loads.
void DontDestroyOnLoad(SceneObject& object);

class SceneComponent : public EngineObject {
 public:
  ~SceneComponent() override;

  // Null for a component made without an object; such a component never
  // wakes.
  SceneObject* sceneObject() const { return object_; }
  std::shared_ptr<SceneObject> sceneObjectPtr() const;
  Transform* transform() const { return object_ ? &object_->transform() : nullptr; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  std::shared_ptr<T> GetComponent() const {
    return object_ ? object_->GetComponent<T>() : nullptr;
  }

  // Runs the routine's first step now. Refused (error logged, empty handle)
  // when the component's object is not active in a loaded scene.
  RoutineHandle StartRoutine(FrameRoutine routine);
  void StopRoutine(const RoutineHandle& routine);
  void StopAllRoutines();

 protected:
  SceneComponent();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}

 private:
  friend struct detail::EngineAccess;
  friend class SceneObject;
  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool awake_ = false;
  bool enableDelivered_ = false;  // OnEnable called, OnDisable not yet
  bool started_ = false;
  bool destroying_ = false;
  bool attachedOnce_ = false;
  int64_t updateSlot_ = -1;
  std::vector<std::weak_ptr<detail::RoutineState>> routines_;
};

// Every component of type T in the loaded scenes (active objects only unless
// includeInactive), scene by scene, depth-first.
std::vector<std::shared_ptr<SceneComponent>> FindComponents(
    const std::function<bool(const SceneComponent&)>& match, bool includeInactive);
template <class T>
std::vector<std::shared_ptr<T>> FindObjectsOfType(bool includeInactive = false) {
  std::vector<std::shared_ptr<T>> out;
  for (auto& c : FindComponents(
           [](const SceneComponent& c) { return dynamic_cast<const T*>(&c) != nullptr; },
           includeInactive)) {
    out.push_back(std::dynamic_pointer_cast<T>(c));
  }
  return out;
}
template <class T>
std::shared_ptr<T> FindObjectOfType(bool includeInactive = false) {
  auto all = FindObjectsOfType<T>(includeInactive);
  return all.empty() ? nullptr : all.front();
}

// =================================================================== Scenes
class Scene {
 public:
  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  int handle() const { return handle_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  const std::vector<std::shared_ptr<SceneObject>>& GetRootObjects() const { return roots_; }

  explicit Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

 private:
  friend struct detail::EngineAccess;
  std::string name_;
  int handle_;
  bool loaded_ = false;
  std::vector<std::shared_ptr<SceneObject>> roots_;
};

namespace SceneManager {
// A scene known by name, built by `build` (objects made inside it wake after
// it returns, all together).
void RegisterScene(std::string name, std::function<void(Scene&)> build);
// A scene known by name, read from a scene file at load time.
void RegisterSceneFile(std::string name, std::filesystem::path file);
bool HasScene(std::string_view name);
std::vector<std::string> RegisteredScenes();  // in registration order

// Single mode: every object not kept alive is destroyed, then the new scene
// is built, made active and its objects wake. Between frames it happens at
// once; during a frame, at the end of that frame. Unknown name: error logged,
// nothing happens.
void LoadScene(std::string_view name);
void LoadScene(std::string name, std::function<void(Scene&)> build);
// The same, always at the end of the current (or next) frame; the operation
// is done once the scene is loaded. Unknown name: error logged, null.
std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string name, std::function<void(Scene&)> build);

// A new empty loaded scene (std::invalid_argument when a loaded scene has
// the name).
Scene& CreateScene(std::string name);
// std::invalid_argument for a scene that is not loaded.
void SetActiveScene(Scene& scene);
Scene& GetActiveScene();
Scene* GetSceneByName(std::string_view name);  // loaded scenes only
int sceneCount();                              // loaded scenes, not the keep-alive one
Scene& GetSceneAt(int index);
// Called after a scene has loaded and its objects woke.
int AddSceneLoadedListener(std::function<void(Scene&)> listener);
void RemoveSceneLoadedListener(int id);
}  // namespace SceneManager

// =================================================================== Frame loop
// Per-frame work of other subsystems (network, package manager), polled in
// registration order after input is latched. Returns an id for removal.
int AddFrameService(std::string name, std::function<void()> poll);
void RemoveFrameService(int id);
// The UI event dispatch, run after the frame services (empty clears it).
void SetUiDispatch(std::function<void()> dispatch);

class Engine {
 public:
  // One frame: advance time, latch input, frame services, UI dispatch,
  // update (Start first), one task turn, routines, late update, end-of-frame
  // destruction (and scene loads requested during the frame). Returns false
  // once the application has quit (the quit callbacks then ran). dt is the
  // unscaled frame time in seconds (negative or not finite:
  // std::invalid_argument).
  static bool RunFrame(float dt);
  // Delivers OnApplicationQuit (once) and saves preferences.
  static void Quit();
  static bool hasQuit();
  static bool inFrame();
  // Destroys every scene and object (disable and destroy hooks run), ends all
  // routines and drops queued task work.
  static void Shutdown();
  // Shutdown, then a fresh state: time, input, scenes and their
  // registrations, application facts and preferences (in memory; unsaved
  // changes are dropped). Frame services and the UI hook stay.
  static void Reset();
};

// =================================================================== Time
namespace Time {
float deltaTime();           // scaled
float unscaledDeltaTime();
float timeScale();
void SetTimeScale(float scale);  // negative or not finite: std::invalid_argument
double time();               // scaled time since start
double unscaledTime();
float fixedDeltaTime();      // 0.02 unless changed
void SetFixedDeltaTime(float seconds);
double realtimeSinceStartup();
int64_t frameCount();        // frames begun; 1 during the first frame
}  // namespace Time

// =================================================================== Application
enum class RuntimePlatform : int {
  OSXEditor = 0,
  OSXPlayer = 1,
  WindowsPlayer = 2,
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
  LinuxEditor = 16,
  WebGLPlayer = 17,
};
std::string_view ToString(RuntimePlatform platform);
// Accepts the enumerator names and the short forms "android", "ios",
// "webgl", "linux", "windows", "osx", "editor" (case-insensitive).
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view text);

struct ApplicationSettings {
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  bool isEditor = false;
  std::string systemLanguage = "English";
  // Empty: preferences stay in memory.
  std::filesystem::path persistentDataPath;
  std::filesystem::path streamingAssetsPath;  // built-in files
  std::filesystem::path resourcesPath;
  std::string productName = "vesko";
  std::string version = "1.0";
};

namespace Application {
RuntimePlatform platform();
bool isEditor();
bool isMobilePlatform();  // Android or iOS
std::string systemLanguage();
std::string productName();
std::string version();
// Ends the frame loop after the current frame (after the quit callbacks).
void Quit();
bool isQuitRequested();
// Delivers OnApplicationPause(paused) to active components when it changes.
void Pause(bool paused);
bool isPaused();
std::filesystem::path persistentDataPath();
std::filesystem::path streamingAssetsPath();
std::filesystem::path resourcesPath();
// Replaces the facts and reloads the preferences from the new data folder.
void Configure(const ApplicationSettings& settings);
const ApplicationSettings& settings();
}  // namespace Application

// =================================================================== PlayerPrefs
// One JSON file ("playerprefs.json") under the persistent data folder, read
// when the application is configured, written atomically on Save() and when
// the application quits.
namespace PlayerPrefs {
std::string GetString(std::string_view key, std::string_view defaultValue = "");
void SetString(std::string_view key, std::string_view value);
int GetInt(std::string_view key, int defaultValue = 0);
void SetInt(std::string_view key, int value);
float GetFloat(std::string_view key, float defaultValue = 0.0f);
void SetFloat(std::string_view key, float value);
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();
// Writes the file now (nothing without a data folder). Failure: error logged.
void Save();
std::filesystem::path filePath();  // empty without a data folder
}  // namespace PlayerPrefs

// =================================================================== Input
namespace Input {
// Pointer position in screen pixels (origin bottom left).
Vec2f mousePosition();
// Buttons 0 (primary), 1 (secondary), 2 (middle); others:
// std::invalid_argument. A touch counts as button 0.
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);  // went down this frame
bool GetMouseButtonUp(int button);    // went up this frame
int touchCount();
bool anyKey();
}  // namespace Input

// Feeds input; takes effect when the next frame latches input. Presses and
// releases between two frames are all seen (down and up in the same frame).
class InputInjector {
 public:
  static void SetMousePosition(Vec2f position);
  static void PressButton(int button = 0);
  static void ReleaseButton(int button = 0);
  // A touch: moves the pointer and presses / releases button 0.
  static void TouchBegin(Vec2f position);
  static void TouchMove(Vec2f position);
  static void TouchEnd(Vec2f position);
  static void Clear();
};

// =================================================================== Files
// Reads a whole file (std::runtime_error naming the file on failure).
std::string ReadFileText(const std::filesystem::path& file);
// Writes a temporary file beside `file`, flushes it to disk and renames it
// over `file`, so readers see the old or the new content, never a part.
// Creates missing folders. std::runtime_error on failure (the old file stays).
void WriteFileAtomically(const std::filesystem::path& file, std::string_view content);

// =================================================================== Component registry
// References to assets by address (resolved by the asset subsystem).
struct AssetRef {
  std::string path;
  bool empty() const { return path.empty(); }
  friend bool operator==(const AssetRef&, const AssetRef&) = default;
};

enum class FieldKind {
  Bool,
  Int,
  Int64,
  Float,
  Double,
  String,
  Enum,
  Vec2,
  Vec3,
  Vec4,
  Quat,
  Color,
  Rect,
  ObjectRef,     // a SceneObject
  ComponentRef,  // a component of a registered class (or a base of one)
  Asset,
  List,
};

// How one field type is read and written, independent of the file format.
struct FieldType {
  FieldType(FieldKind k, std::type_index t) : kind(k), type(t) {}
  FieldKind kind;
  std::type_index type;
  const FieldType* element = nullptr;  // List
  // Enum: the value as an integer.
  std::function<int64_t(const void*)> enumGet;
  std::function<void(void*, int64_t)> enumSet;
  // List
  std::function<size_t(const void*)> listSize;
  std::function<void(void*, size_t)> listResize;
  std::function<void*(void*, size_t)> listAt;
  // ObjectRef / ComponentRef: the referenced object (null when none or
  // destroyed); refSet returns false when the object has the wrong class.
  std::function<std::shared_ptr<EngineObject>(const void*)> refGet;
  std::function<bool(void*, const std::shared_ptr<EngineObject>&)> refSet;
  std::type_index refTarget = typeid(void);
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct RefTraits {
  static constexpr bool value = false;
};
template <class T>
struct RefTraits<std::shared_ptr<T>> {
  static constexpr bool value = true;
  using Target = T;
  static std::shared_ptr<EngineObject> Get(const std::shared_ptr<T>& p) {
    return p && p->IsAlive() ? std::static_pointer_cast<EngineObject>(p) : nullptr;
  }
  static void Set(std::shared_ptr<T>& p, std::shared_ptr<T> v) { p = std::move(v); }
};
template <class T>
struct RefTraits<std::weak_ptr<T>> {
  static constexpr bool value = true;
  using Target = T;
  static std::shared_ptr<EngineObject> Get(const std::weak_ptr<T>& w) {
    auto p = w.lock();
    return p && p->IsAlive() ? std::static_pointer_cast<EngineObject>(p) : nullptr;
  }
  static void Set(std::weak_ptr<T>& p, std::shared_ptr<T> v) { p = std::move(v); }
};
template <class T>
void FillFieldType(FieldType& ft);
}  // namespace detail

template <class T>
const FieldType& FieldTypeOf() {
  static const FieldType instance = [] {
    FieldType ft{FieldKind::Bool, typeid(T)};
    detail::FillFieldType<T>(ft);
    return ft;
  }();
  return instance;
}

namespace detail {
template <class T>
void FillFieldType(FieldType& ft) {
  if constexpr (std::is_same_v<T, bool>) {
    ft.kind = FieldKind::Bool;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    ft.kind = FieldKind::Int;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    ft.kind = FieldKind::Int64;
  } else if constexpr (std::is_same_v<T, float>) {
    ft.kind = FieldKind::Float;
  } else if constexpr (std::is_same_v<T, double>) {
    ft.kind = FieldKind::Double;
  } else if constexpr (std::is_same_v<T, std::string>) {
    ft.kind = FieldKind::String;
  } else if constexpr (std::is_enum_v<T>) {
    ft.kind = FieldKind::Enum;
    ft.enumGet = [](const void* p) { return static_cast<int64_t>(*static_cast<const T*>(p)); };
    ft.enumSet = [](void* p, int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
  } else if constexpr (std::is_same_v<T, Vec2f>) {
    ft.kind = FieldKind::Vec2;
  } else if constexpr (std::is_same_v<T, Vec3f>) {
    ft.kind = FieldKind::Vec3;
  } else if constexpr (std::is_same_v<T, Vec4f>) {
    ft.kind = FieldKind::Vec4;
  } else if constexpr (std::is_same_v<T, Quatf>) {
    ft.kind = FieldKind::Quat;
  } else if constexpr (std::is_same_v<T, ColorRGBA>) {
    ft.kind = FieldKind::Color;
  } else if constexpr (std::is_same_v<T, RectF>) {
    ft.kind = FieldKind::Rect;
  } else if constexpr (std::is_same_v<T, AssetRef>) {
    ft.kind = FieldKind::Asset;
  } else if constexpr (RefTraits<T>::value) {
    using Target = typename RefTraits<T>::Target;
    static_assert(std::is_same_v<Target, SceneObject> || std::is_base_of_v<SceneComponent, Target>,
                  "object references point at SceneObject or a SceneComponent class");
    ft.kind = std::is_same_v<Target, SceneObject> ? FieldKind::ObjectRef : FieldKind::ComponentRef;
    ft.refTarget = typeid(Target);
    ft.refGet = [](const void* p) { return RefTraits<T>::Get(*static_cast<const T*>(p)); };
    ft.refSet = [](void* p, const std::shared_ptr<EngineObject>& o) {
      if (!o) {
        RefTraits<T>::Set(*static_cast<T*>(p), nullptr);
        return true;
      }
      auto typed = std::dynamic_pointer_cast<Target>(o);
      if (!typed) return false;
      RefTraits<T>::Set(*static_cast<T*>(p), std::move(typed));
      return true;
    };
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    ft.kind = FieldKind::List;
    ft.element = &FieldTypeOf<E>();
    ft.listSize = [](const void* p) { return static_cast<const T*>(p)->size(); };
    ft.listResize = [](void* p, size_t n) { static_cast<T*>(p)->resize(n); };
    ft.listAt = [](void* p, size_t i) -> void* {
      if constexpr (std::is_same_v<E, bool>) {
        return nullptr;  // std::vector<bool> has no addressable elements
      } else {
        return &(*static_cast<T*>(p))[i];
      }
    };
    static_assert(!std::is_same_v<E, bool>, "use std::vector<int32_t> instead of std::vector<bool>");
  } else {
    static_assert(sizeof(T) == 0, "unsupported component field type");
  }
}
}  // namespace detail

// One named field of a registered component class.
struct FieldInfo {
  std::string name;
  const FieldType* type;
  std::function<void*(SceneComponent&)> access;
};

template <class C, class T>
FieldInfo field(std::string name, T C::*member) {
  static_assert(std::is_base_of_v<SceneComponent, C>);
  return FieldInfo{std::move(name), &FieldTypeOf<T>(),
                   [member](SceneComponent& c) -> void* { return &(static_cast<C&>(c).*member); }};
}

class ComponentRegistry {
 public:
  struct ClassInfo {
    std::string name;
    std::type_index type;
    std::function<std::shared_ptr<SceneComponent>()> create;  // null: not constructible
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view fieldName) const;
  };

  static ComponentRegistry& Instance();

  // A second class under a taken name is refused (error logged, false).
  template <class C>
  bool Register(std::string name, std::vector<FieldInfo> fields) {
    static_assert(std::is_base_of_v<SceneComponent, C>);
    std::function<std::shared_ptr<SceneComponent>()> create;
    if constexpr (std::is_default_constructible_v<C>) {
      create = [] { return std::static_pointer_cast<SceneComponent>(std::make_shared<C>()); };
    }
    return Add(ClassInfo{std::move(name), typeid(C), std::move(create), std::move(fields)});
  }
  bool Add(ClassInfo info);

  const ClassInfo* Find(std::string_view name) const;
  const ClassInfo* Find(std::type_index type) const;
  const ClassInfo* FindFor(const SceneComponent& component) const;  // by dynamic type
  std::vector<std::string> Names() const;
  // Null for an unknown or non-constructible class.
  std::shared_ptr<SceneComponent> Create(std::string_view name) const;

  // Names for an enumeration's values, used in files (integers are accepted
  // too).
  template <class E>
  void RegisterEnum(std::vector<std::pair<std::string, int64_t>> names) {
    RegisterEnumNames(typeid(E), std::move(names));
  }
  void RegisterEnumNames(std::type_index type, std::vector<std::pair<std::string, int64_t>> names);
  const std::vector<std::pair<std::string, int64_t>>* EnumNames(std::type_index type) const;

  // A registered component's fields as JSON text ({"field": value, ...}) and
  // back; WriteFields leaves fields not named in the text unchanged.
  // Object references in the text are not resolved here (left unchanged).
  std::string ReadFields(SceneComponent& component) const;
  void WriteFields(SceneComponent& component, std::string_view jsonText) const;

 private:
  ComponentRegistry() = default;
  struct Impl;
  std::shared_ptr<Impl> impl_;
  Impl& impl() const;
};

#define ENGINE_CONCAT_INNER(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)

// Inside a component class whose registered fields are private.
#define ENGINE_COMPONENT(Class) friend std::vector<::engine::FieldInfo> EngineComponentFields(Class*)

// In the component's .cpp, in the class's namespace:
//   ENGINE_REGISTER_COMPONENT(BootLoader, "Vesko.BootLoader",
//                             field("debugScriptUrl", &BootLoader::debugScriptUrl_));
// A static library holding registrations must be linked whole
// ($<LINK_LIBRARY:WHOLE_ARCHIVE,...>) or as an object library, or the
// linker drops them.
#define ENGINE_REGISTER_COMPONENT(Class, Name, ...)                                         \
  std::vector<::engine::FieldInfo> EngineComponentFields(Class*) {                          \
    using ::engine::field;                                                                  \
    return {__VA_ARGS__};                                                                   \
  }                                                                                         \
  namespace {                                                                               \
  [[maybe_unused]] const bool ENGINE_CONCAT(engineComponentRegistered_, __LINE__) =        \
      ::engine::ComponentRegistry::Instance().Register<Class>(                             \
          Name, EngineComponentFields(static_cast<Class*>(nullptr)));                      \
  }

// =================================================================== Scene files
// A malformed scene or template file; the message names the file and place.
class SceneFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Our own JSON format for scenes and object templates:
//   {"format": "vesko-scene", "version": 1, "objects": [OBJECT...]}
//   {"format": "vesko-template", "version": 1, "object": OBJECT}
//   OBJECT = {"name": text, "id": text, "active": bool,
//             "transform": {"position": [x,y,z], "rotation": [x,y,z,w],
//                           "scale": [x,y,z]},
//             "components": [{"type": registered name, "enabled": bool,
//                             "fields": {name: value}}],
//             "children": [OBJECT...]}
// Field values: numbers, texts, truth values, enumerations (name or integer),
// vectors/quaternions/rectangles/colours as number arrays, {"asset": path},
// {"object": id} for objects, {"object": id, "component": type, "index": n}
// for components, null for no reference, arrays for lists. Everything is
// checked before anything is added: a bad file adds nothing.
namespace SceneFile {
// Adds the file's objects as roots of `scene`; they wake if the scene is
// loaded.
void LoadText(Scene& scene, std::string_view jsonText, std::string_view origin = "<text>");
void LoadFile(Scene& scene, const std::filesystem::path& file);
std::string SaveText(const Scene& scene);
void SaveFile(const Scene& scene, const std::filesystem::path& file);  // atomic

// A new object from a template, as a child of `parent` or a root of the
// active scene.
std::shared_ptr<SceneObject> InstantiateText(std::string_view jsonText, Transform* parent = nullptr,
                                             std::string_view origin = "<text>");
std::shared_ptr<SceneObject> InstantiateFile(const std::filesystem::path& file,
                                             Transform* parent = nullptr);
std::string SaveTemplateText(const SceneObject& root);
void SaveTemplateFile(const SceneObject& root, const std::filesystem::path& file);
}  // namespace SceneFile

// A copy of `original` and its subtree (registered components only; others:
// SceneFileError), as a child of `parent` or a root of the active scene.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent = nullptr);

}  // namespace engine
