#pragma once
// Routines: C++20 coroutines that wait in game time.
//
//     engine::Routine ShowResult() {
//         co_await engine::WaitForSeconds(2.6f);
//         panel->SetActive(true);
//     }
//     ...
//     StartCoroutine(ShowResult());
//
// A routine runs at once up to its first wait, then resumes after Update in the frame its
// wait ends. It stops with its component's destruction or its object's deactivation.

#include <exception>
#include <utility>

// The desktop's libstdc++ has <coroutine>; the libc++ of the browser build's toolchain has only
// <experimental/coroutine>, with the same types in std::experimental (and a resume() that is
// not const: resume only handles that are not const).
#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace engine::coro
#endif

namespace engine {

class Routine {
public:
    struct promise_type {
        float waitSeconds = 0.0f;  // set by the awaiter the routine last suspended on
        Routine get_return_object() {
            return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine frame to its new owner (the scheduler).
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

// Suspends the routine for this many seconds of game time.
struct WaitForSeconds {
    // A constructor, so `WaitForSeconds(2.6f)` also builds where aggregates take no parentheses.
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const noexcept {
        handle.promise().waitSeconds = seconds;
    }
    void await_resume() const noexcept {}
};

// Suspends the routine until the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const noexcept {
        handle.promise().waitSeconds = 0.0f;
    }
    void await_resume() const noexcept {}
};

}  // namespace engine
