// Tasks: operations that complete later with a result, a failure or a
// cancellation; their producer side, cancellation tokens, and the main
// thread's task context that runs continuations.
//
// Threads: TaskContext::Post, TaskCompletionSource completion and
// CancellationTokenSource::Cancel may be called from any thread; everything
// else belongs to the main thread.
#pragma once

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace engine {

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

}  // namespace engine

// The machinery needs the two declarations above.
#include "platform/core/tasks_detail.h"  // IWYU pragma: export

namespace engine {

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
  void OnCompleted(std::function<void()> continuation) const { state().AddContinuation(std::move(continuation)); }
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

// Needs Task<void> complete, so it stays out of tasks_detail.h.
inline Task<void> detail::TaskPromise<void>::get_return_object() { return Task<void>(this->state); }

// The producer side of a task. Copies complete the same task. When every
// copy is gone before completion, whatever waits for the task is dropped.
template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : producer_(std::make_shared<detail::Producer<T>>()), state_(producer_->state) {}
  engine::Task<T> GetTask() const { return engine::Task<T>(state_); }
  engine::Task<T> Task() const { return GetTask(); }

  template <class U = T>
  requires(!std::is_void_v<U>) void SetResult(U value) {
    if (!state_->SetResult(std::move(value))) ThrowCompleted();
  }
  template <class U = T>
  requires(std::is_void_v<U>) void SetResult() {
    if (!state_->SetResult()) ThrowCompleted();
  }
  template <class U = T>
  requires(!std::is_void_v<U>) bool TrySetResult(U value) { return state_->SetResult(std::move(value)); }
  template <class U = T>
  requires(std::is_void_v<U>) bool TrySetResult() { return state_->SetResult(); }
  // An OperationCanceledError given here cancels the task instead.
  void SetException(std::exception_ptr error) {
    if (!TrySetException(std::move(error))) ThrowCompleted();
  }
  bool TrySetException(std::exception_ptr error);
  void SetCanceled() {
    if (!TrySetCanceled()) ThrowCompleted();
  }
  bool TrySetCanceled() {
    return state_->TryComplete(TaskStatus::Canceled, std::make_exception_ptr(OperationCanceledError()));
  }

 private:
  [[noreturn]] static void ThrowCompleted() { throw std::logic_error("the task has already completed"); }
  std::shared_ptr<detail::Producer<T>> producer_;
  std::shared_ptr<detail::TaskState<T>> state_;
};

bool IsOperationCanceled(const std::exception_ptr& error);

template <class T>
bool TaskCompletionSource<T>::TrySetException(std::exception_ptr error) {
  if (!error) throw std::invalid_argument("TaskCompletionSource::SetException: null exception");
  const bool canceled = IsOperationCanceled(error);
  return state_->TryComplete(canceled ? TaskStatus::Canceled : TaskStatus::Faulted, std::move(error));
}

// Completes at the task context's next turn.
Task<void> YieldTurn();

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

}  // namespace engine
