#pragma once
// Calls scheduled by operation name, routines, and delayed destruction, all in game time.
// The runtime runs them once per frame, after Update; at time scale 0 none advances.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace engine {

struct OperationInfo;
class Runtime;

class Scheduler {
public:
    explicit Scheduler(Runtime& runtime) : runtime_(runtime) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // `operation` names one of the component's described operations.
    void Invoke(Component& target, std::string_view operation, float delay);
    void InvokeRepeating(Component& target, std::string_view operation, float firstDelay,
                         float period);
    void CancelInvoke(const Component& target);
    void CancelInvoke(const Component& target, std::string_view operation);
    bool IsInvoking(const Component& target) const;
    bool IsInvoking(const Component& target, std::string_view operation) const;

    void StartRoutine(Component& owner, Routine routine);
    void StopRoutines(const Component& owner);
    // Stops the routines of every component on this object (it was deactivated).
    void StopRoutinesOf(const GameObject& object);
    size_t RoutineCount() const { return routines_.size(); }

    void DestroyLater(const Object& target, float delay);

    // Runs what is due. Called by the runtime after Update.
    void RunDue();

private:
    struct Call {
        RefBase target;
        const OperationInfo* operation;
        double due;
        float period;  // < 0: once
        bool cancelled;
    };
    struct RunningRoutine {
        RefBase owner;
        Routine::Handle handle;
        double resumeAt;
        int64_t startedFrame;
    };
    struct PendingDestroy {
        RefBase target;
        double due;
    };

    void Resume(size_t index);
    void Stop(RunningRoutine& routine);

    Runtime& runtime_;
    std::vector<Call> calls_;
    std::vector<RunningRoutine> routines_;
    std::vector<PendingDestroy> destroys_;
    Routine::Handle running_;  // the routine executing now, if any
    bool stopRunning_ = false;
};

}  // namespace engine
