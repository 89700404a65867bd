/*
 * Holds three lists of deferred work: calls by operation name, suspended routines and delayed
 * destroys, and RunDue works through them in that order. Each entry refers to its object through a
 * RefBase that is looked up again when the entry comes up, so work for an object that is gone is
 * dropped. Running one entry may add or cancel others, so the lists are walked by index up to a
 * count taken beforehand, and ended entries are only marked, then erased after their list's pass.
 * StartRoutine, Resume and Stop share running_ and stopRunning_ to handle a routine that stops
 * itself.
 */
#include "engine/core/scheduler.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace engine {

// The scheduler owns the coroutine frames it took over through Release, so those still suspended
// must be destroyed here.
Scheduler::~Scheduler() {
    for (RunningRoutine& routine : routines_) {
        if (routine.handle) routine.handle.destroy();
    }
}

static const OperationInfo* ResolveOperation(Component& target, std::string_view operation) {
    const OperationInfo* info = target.type().FindOperation(operation);
    if (!info) {
        target.runtime().log.WarningOnce(
            std::string(target.type().name) + "." + std::string(operation),
            fmt::format("Invoke: {} has no operation '{}'", target.type().name, operation));
    }
    // Null when the type has no such operation; InvokeRepeating then schedules nothing.
    return info;
}

void Scheduler::Invoke(Component& target, std::string_view operation, float delay) {
    InvokeRepeating(target, operation, delay, -1.0f);
}

void Scheduler::InvokeRepeating(Component& target, std::string_view operation, float firstDelay,
                                float period) {
    const OperationInfo* info = ResolveOperation(target, operation);
    if (!info) return;
    // A negative delay counts as 0. At time 10.0 a delay of 0.5 gives due 10.5, and the call runs
    // in the first RunDue whose time has reached that.
    calls_.push_back(
        {RefBase(&target), info, runtime_.time.time + std::max(0.0f, firstDelay), period, false});
}

void Scheduler::CancelInvoke(const Component& target) {
    for (Call& call : calls_) {
        // Marked, not erased: this may run from inside an operation that RunDue is calling, and
        // erasing would shift the entries it is indexing.
        if (call.target.GetObject() == &target) call.cancelled = true;
    }
}

void Scheduler::CancelInvoke(const Component& target, std::string_view operation) {
    for (Call& call : calls_) {
        if (call.target.GetObject() == &target && call.operation->name == operation)
            call.cancelled = true;
    }
}

bool Scheduler::IsInvoking(const Component& target) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& call) {
        // Cancelled entries stay in the list until the next RunDue erases them, so they have to be
        // skipped here.
        return !call.cancelled && call.target.GetObject() == &target;
    });
}

bool Scheduler::IsInvoking(const Component& target, std::string_view operation) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& call) {
        return !call.cancelled && call.target.GetObject() == &target &&
               call.operation->name == operation;
    });
}

void Scheduler::StartRoutine(Component& owner, Routine routine) {
    // From here the scheduler must destroy the handle itself, on each path that does not store it.
    Routine::Handle handle = routine.Release();
    if (!handle) return;
    // A routine runs at once up to its first wait.
    Routine::Handle outer = std::exchange(running_, handle);
    handle.resume();
    // Restores the routine that called StartRoutine, if any, so that Stop still recognises it as
    // the one executing.
    running_ = outer;
    if (handle.done() || std::exchange(stopRunning_, false)) {
        handle.destroy();
        return;
    }
    routines_.push_back({RefBase(&owner), handle, runtime_.time.time + handle.promise().waitSeconds,
                         runtime_.time.frameCount});
}

void Scheduler::Stop(RunningRoutine& routine) {
    // A routine that stops itself is destroyed once it has suspended.
    if (routine.handle == running_) {
        // A coroutine that is executing cannot be destroyed; the flag tells Resume to do it once
        // resume() returns.
        stopRunning_ = true;
    } else {
        routine.handle.destroy();
    }
    // An empty handle marks the entry as finished, and RunDue erases it later.
    routine.handle = {};
}

void Scheduler::StopRoutines(const Component& owner) {
    for (RunningRoutine& routine : routines_) {
        if (routine.handle && routine.owner.GetObject() == &owner) Stop(routine);
    }
}

void Scheduler::StopRoutinesOf(const GameObject& object) {
    for (RunningRoutine& routine : routines_) {
        if (!routine.handle) continue;
        auto* owner = static_cast<Component*>(routine.owner.GetObject());
        // Routines whose owner is already gone are stopped too, whichever object they belonged to.
        if (!owner || &owner->gameObject() == &object) Stop(routine);
    }
}

void Scheduler::DestroyLater(const Object& target, float delay) {
    destroys_.push_back({RefBase(&target), runtime_.time.time + delay});
}

void Scheduler::Resume(size_t index) {
    Routine::Handle handle = routines_[index].handle;  // not const: resume() may not be
    running_ = handle;
    handle.resume();
    running_ = {};
    // Resuming may have started routines (the vector grew) or stopped this one.
    RunningRoutine& routine = routines_[index];
    if (handle.done() || std::exchange(stopRunning_, false)) {
        handle.destroy();
        routine.handle = {};
        return;
    }
    routine.resumeAt = runtime_.time.time + handle.promise().waitSeconds;
    routine.startedFrame = runtime_.time.frameCount;
}

void Scheduler::RunDue() {
    // Delayed destroys wait as well while time is stopped.
    if (runtime_.time.timeScale <= 0.0f) return;
    const double now = runtime_.time.time;

    // Calls scheduled while these run wait for a later frame.
    const size_t callCount = calls_.size();
    for (size_t i = 0; i < callCount; ++i) {
        // Worked on as a copy, because the operation may schedule calls and so reallocate calls_,
        // which would leave a reference dangling.
        Call call = calls_[i];
        while (!call.cancelled && call.due <= now) {
            auto* target = static_cast<Component*>(call.target.GetObject());
            if (!target) {
                call.cancelled = true;
                break;
            }
            call.operation->call(*target, {});
            // The call may have cancelled itself.
            if (calls_[i].cancelled) call.cancelled = true;
            if (call.period < 0.0f) {
                call.cancelled = true;
            } else {
                // The lower bound keeps the due time moving forward for a period of 0.
                call.due += std::max(call.period, 1e-4f);
                // A repeat shorter than the frame fires once per frame, not in a burst.
                if (call.period <= 0.0f) break;
            }
        }
        // Stores the advanced due time and the cancelled mark for the erase below.
        calls_[i] = call;
    }
    std::erase_if(calls_, [](const Call& call) { return call.cancelled; });

    const size_t routineCount = routines_.size();
    for (size_t i = 0; i < routineCount; ++i) {
        RunningRoutine& routine = routines_[i];
        if (!routine.handle) continue;
        if (!routine.owner) {
            routine.handle.destroy();
            routine.handle = {};
            continue;
        }
        // A routine does not resume in the frame in which it last suspended, so a wait of 0
        // seconds means the next frame.
        if (routine.startedFrame >= runtime_.time.frameCount || routine.resumeAt > now) continue;
        Resume(i);
    }
    std::erase_if(routines_, [](const RunningRoutine& routine) { return !routine.handle; });

    const size_t destroyCount = destroys_.size();
    for (size_t i = 0; i < destroyCount; ++i) {
        if (destroys_[i].due > now) continue;
        if (Object* target = destroys_[i].target.GetObject()) {
            if (auto* object = dynamic_cast<GameObject*>(target)) {
                runtime_.Destroy(*object);
            } else if (auto* component = dynamic_cast<Component*>(target)) {
                runtime_.Destroy(*component);
            }
        }
        // Clearing the reference marks the entry as done; the erase also drops entries not yet due
        // whose target has already gone.
        destroys_[i].target.Reset();
    }
    std::erase_if(destroys_, [](const PendingDestroy& d) { return !d.target; });
}

}  // namespace engine
