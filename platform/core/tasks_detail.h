// The promise machinery behind Task, TaskCompletionSource and the task
// coroutines: shared task state, continuations, promise types and the
// producer's keep-alive. Included by tasks.h once TaskStatus and
// OperationCanceledError are known; include tasks.h, not this.
#pragma once

#include <any>
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class Task;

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
  bool TryComplete(TaskStatus status, std::exception_ptr error, const std::function<void()>& store = {});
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
    return TryComplete(TaskStatus::Succeeded, nullptr, [&] { value_.emplace(std::move(value)); });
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

namespace detail {
struct CancelState;
}

}  // namespace engine
