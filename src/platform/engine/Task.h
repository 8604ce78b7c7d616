// Cooperative tasks on C++20 coroutines, resumed by the frame loop on the main thread. A task
// awaits the next frame, scaled or real seconds, a predicate, a sub-task or an operation that
// reports IsDone(). Tasks started on a component stop when the component goes.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace corvanta::platform::engine {

struct TaskEntry;

class Task {
  public:
    struct promise_type {
        std::function<bool()> ready;  // the current wait; empty = resume at the next chance
        std::exception_ptr exception;
        TaskEntry* entry = nullptr;
        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Destroy(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    Handle GetHandle() const { return handle_; }

    // Awaiting a task runs it as a sub-task; the awaiting task resumes when it has finished and
    // receives its exception, if any.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        bool await_suspend(Handle parent);
        void await_resume() const {
            if (child && child.promise().exception)
                std::rethrow_exception(child.promise().exception);
        }
    };
    Awaiter operator co_await() const& noexcept { return Awaiter{handle_}; }
    Awaiter operator co_await() const&& noexcept { return Awaiter{handle_}; }

  private:
    void Destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Base of the awaitables: each sets the wait of the awaiting task.
struct WaitAwaitable {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};

// Resumes in the next frame's task phase.
struct NextFrame : WaitAwaitable {
    void await_suspend(Task::Handle h) const;
};

// Resumes once `seconds` of scaled time have passed.
struct WaitSeconds : WaitAwaitable {
    explicit WaitSeconds(double s) : seconds(s) {}
    double seconds;
    void await_suspend(Task::Handle h) const;
};

// Resumes once `seconds` of unscaled time have passed.
struct WaitRealSeconds : WaitAwaitable {
    explicit WaitRealSeconds(double s) : seconds(s) {}
    double seconds;
    void await_suspend(Task::Handle h) const;
};

// Resumes in the first task phase in which the predicate answers true (checked from the next
// frame on; a predicate already true does not suspend).
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(Task::Handle h) const { h.promise().ready = predicate; }
    void await_resume() const noexcept {}
};

// Waits for any operation with IsDone() (asset loads, web requests). The operation must outlive
// the wait, which holding it in the task's own frame guarantees.
template <class Op>
struct WaitFor {
    Op& op;
    bool await_ready() const { return op.IsDone(); }
    void await_suspend(Task::Handle h) const {
        Op* p = &op;
        h.promise().ready = [p] { return p->IsDone(); };
    }
    void await_resume() const noexcept {}
};
template <class Op>
WaitFor(Op&) -> WaitFor<Op>;

}  // namespace corvanta::platform::engine
