/*
 * Steps a runtime frame by frame and checks what becomes of its objects and components. Recorders
 * push hook names into the fixture's journal, so the order of the strings is the order of the
 * calls, and tests clear it after setup to compare just what follows. The journal is attached only
 * after AddComponent has returned, so a test that wants to see Awake and OnEnable must add the
 * recorder while its object is inactive. The later tests cover copies, lookups, parenting, statics
 * and posted work.
 */
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

// Records every hook it receives into a shared journal, tagged with its label.
struct Recorder : Behaviour {
    std::string label;
    // Not owned. While it is null, Note drops the hook without a trace, so a missing entry can
    // mean an unattached journal and not an uncalled hook.
    std::vector<std::string>* journal = nullptr;
    void Note(const char* hook) {
        if (journal) journal->push_back(label + "." + hook);
    }
    void Awake() { Note("Awake"); }
    void OnEnable() { Note("OnEnable"); }
    void Start() { Note("Start"); }
    void FixedUpdate() { Note("FixedUpdate"); }
    void Update() { Note("Update"); }
    void LateUpdate() { Note("LateUpdate"); }
    void OnDisable() { Note("OnDisable"); }
    void OnDestroy() { Note("OnDestroy"); }
    static void Describe(TypeInfo<Recorder>& t) {
        // Only label is described, so a copy made by Instantiate carries the label over but needs
        // its journal attached by hand.
        t.Name("Recorder").Field("label", &Recorder::label);
    }
};

// Declares no hook at all: it must never appear in a per-frame list.
struct Passive : Component {
    int value = 0;
    Ref<GameObject> target;
    static void Describe(TypeInfo<Passive>& t) {
        t.Name("Passive");
        t.Field("value", &Passive::value);
        t.Field("target", &Passive::target);
    }
};

class LifecycleTest : public testing::RuntimeFixture {
protected:
    std::vector<std::string> journal;

    // Label and journal are set once AddComponent is done. On an active object Awake and OnEnable
    // have run by then and go unrecorded; on an inactive one they are still to come.
    Recorder& AddRecorder(GameObject& object, std::string label) {
        auto& r = object.AddComponent<Recorder>();
        r.label = std::move(label);
        r.journal = &journal;
        return r;
    }
};

TEST_F(LifecycleTest, HooksDeclaredByTheTypeOnly) {
    // The type's record has a null pointer for a hook that the type does not declare, as for
    // Recorder's onTriggerEnter below.
    const ComponentType& passive = TypeOf<Passive>();
    EXPECT_EQ(passive.name, "Passive");
    EXPECT_EQ(passive.update, nullptr);
    EXPECT_EQ(passive.awake, nullptr);
    const ComponentType& recorder = TypeOf<Recorder>();
    EXPECT_NE(recorder.update, nullptr);
    EXPECT_NE(recorder.onDestroy, nullptr);
    EXPECT_EQ(recorder.onTriggerEnter, nullptr);
}

TEST_F(LifecycleTest, OrderWithinAFrameAndAcrossActivation) {
    GameObject& object = Object("A");
    // Awake and OnEnable run before AddComponent returns (no journal yet): attach first.
    object.SetActive(false);
    AddRecorder(object, "a");
    EXPECT_TRUE(journal.empty()) << "an inactive object gets no Awake";

    object.SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    journal.clear();

    // A frame of 0.02 s is just long enough for one fixed step, so FixedUpdate shows up once,
    // between Start and Update.
    StepFrames(1, 0.02f);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    journal.clear();

    object.SetActive(false);
    object.SetActive(true);
    StepFrames(1, 0.02f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnDisable", "a.OnEnable", "a.FixedUpdate",
                                                 "a.Update", "a.LateUpdate"}))
        << "Awake and Start run once only";
}

TEST_F(LifecycleTest, ChildFollowsParentActivation) {
    GameObject& parent = Object("Parent");
    GameObject& child = Object("Child");
    child.transform().SetParent(&parent.transform());
    // Switched off before the recorder is added, so the child, though active itself, is inactive
    // in the hierarchy and its Awake waits for the parent.
    parent.SetActive(false);
    AddRecorder(child, "child");
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    parent.SetActive(true);
    EXPECT_TRUE(child.activeInHierarchy());
    EXPECT_EQ(journal, (std::vector<std::string>{"child.Awake", "child.OnEnable"}));
}

TEST_F(LifecycleTest, DisabledComponentStartsWhenFirstEnabled) {
    GameObject& object = Object();
    Recorder& r = AddRecorder(object, "r");
    // The object is active, so Awake has already run and will not show up later; the OnDisable
    // recorded here is cleared. Start is still owed and waits for the first frame with the
    // component enabled.
    r.SetEnabled(false);
    journal.clear();
    StepFrames(2);
    EXPECT_TRUE(journal.empty());
    r.SetEnabled(true);
    StepFrames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"r.OnEnable", "r.Start", "r.FixedUpdate",
                                                 "r.Update", "r.LateUpdate"}));
}

// Adds a recorder from inside its own Update, so a component appears while the frame is under way.
// The spawned flag keeps it to one, since Update runs again in the second frame.
struct Spawner : Behaviour {
    std::vector<std::string>* journal = nullptr;
    bool spawned = false;
    void Update() {
        if (spawned) return;
        spawned = true;
        auto& r = gameObject().AddComponent<Recorder>();
        r.label = "late";
        r.journal = journal;
    }
};

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsBeforeItsFirstUpdate) {
    GameObject& object = Object();
    object.AddComponent<Spawner>().journal = &journal;
    StepFrames(1, 0.01f);
    // Awake and OnEnable ran inside AddComponent, before the journal was attached; a
    // component that has not started gets no LateUpdate.
    EXPECT_TRUE(journal.empty());
    // Start comes ahead of FixedUpdate as well, so a component added mid-frame sees no fixed step
    // before it has started.
    StepFrames(1, 0.01f);
    EXPECT_EQ(journal, (std::vector<std::string>{"late.Start", "late.FixedUpdate", "late.Update",
                                                 "late.LateUpdate"}))
        << "the second frame reaches the first fixed step at 0.02 s";
}

TEST_F(LifecycleTest, RefValidUntilEndOfFrameOfDestroy) {
    GameObject& object = Object("Van");
    GameObject& child = Object("Wheel");
    child.transform().SetParent(&object.transform());
    Recorder& r = AddRecorder(object, "van");
    Ref<GameObject> van(object);
    Ref<GameObject> wheel(child);
    Ref<Recorder> recorder(r);
    journal.clear();

    // Destroy only marks the object: the coming frame still runs its hooks, with OnDisable and
    // OnDestroy after LateUpdate. Until then a Ref still holds while Find already passes the
    // object over.
    runtime.Destroy(object);
    EXPECT_TRUE(van) << "still there until the frame ends";
    EXPECT_TRUE(recorder);
    EXPECT_EQ(runtime.Find("Van"), nullptr) << "marked objects are not found";
    StepFrames(1);
    EXPECT_FALSE(van);
    EXPECT_FALSE(wheel) << "children go with their parent";
    EXPECT_FALSE(recorder);
    EXPECT_EQ(journal, (std::vector<std::string>{"van.Start", "van.Update", "van.LateUpdate",
                                                 "van.OnDisable", "van.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyComponentAlone) {
    GameObject& object = Object();
    Recorder& r = AddRecorder(object, "r");
    Ref<Recorder> ref(r);
    runtime.Destroy(r);
    EXPECT_EQ(object.GetComponent<Recorder>(), nullptr)
        << "a component marked for destruction is not found";
    StepFrames(1);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(Ref<GameObject>(object));
}

TEST_F(LifecycleTest, DelayedDestroyRunsInGameTime) {
    GameObject& object = Object();
    Ref<GameObject> ref(object);
    runtime.Destroy(object, 0.5f);
    // 29 frames of 1/60 s make about 0.483 s, short of the 0.5 s delay; two more make about 0.517
    // s. The 30th lands on 0.5 s itself, where rounding could tip the result either way, so
    // nothing is checked there.
    StepFrames(29, 1.0f / 60.0f);
    EXPECT_TRUE(ref);
    StepFrames(2, 1.0f / 60.0f);
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, InstantiateNamesCloneCopiesFieldsAndRemapsInnerReferences) {
    GameObject& original = Object("Police");
    GameObject& head = Object("Head");
    head.transform().SetParent(&original.transform());
    head.transform().SetLocalPosition({0, 1.7f, 0});
    GameObject& outside = Object("Outside");
    auto& passive = original.AddComponent<Passive>();
    // The root's reference points at a child inside the copied tree, the child's at an object
    // outside it. Only the first may change in the copy.
    passive.value = 7;
    passive.target = head;
    auto& passive2 = head.AddComponent<Passive>();
    passive2.target = outside;

    GameObject& copy = runtime.Instantiate(original, {10, 0, 0}, IdentityRotation());
    EXPECT_EQ(copy.name, "Police(Clone)");
    ASSERT_EQ(copy.transform().childCount(), 1u);
    GameObject& copyHead = copy.transform().GetChild(0).gameObject();
    EXPECT_EQ(copyHead.name, "Head") << "only the root is renamed";
    // The position passed in is the root's; the head keeps its local offset of 1.7, which gives
    // (10, 1.7, 0).
    EXPECT_TRUE(ApproximatelyEqual(copyHead.transform().position(), {10, 1.7f, 0}));
    auto* clonedPassive = copy.GetComponent<Passive>();
    ASSERT_NE(clonedPassive, nullptr);
    EXPECT_EQ(clonedPassive->value, 7);
    EXPECT_EQ(clonedPassive->target.get(), &copyHead) << "inner references point into the copy";
    EXPECT_EQ(copyHead.GetComponent<Passive>()->target.get(), &outside) << "outer references stay";
    // A copy of the copy: what the first copy mapped does not leak into the second.
    GameObject& again = runtime.Instantiate(copy, {20, 0, 0}, IdentityRotation());
    GameObject& againHead = again.transform().GetChild(0).gameObject();
    // The second copy's reference leads to its own head, the first copy's and the original's still
    // to theirs, so copying changed nothing in its source.
    EXPECT_EQ(again.GetComponent<Passive>()->target.get(), &againHead);
    EXPECT_EQ(clonedPassive->target.get(), &copyHead);
    EXPECT_EQ(original.GetComponent<Passive>()->target.get(), &head);
}

TEST_F(LifecycleTest, TemplatesNeverRunAndInstancesDo) {
    GameObject& prefab = runtime.CreateTemplateObject("Money");
    AddRecorder(prefab, "template");
    StepFrames(2);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(runtime.Find("Money"), nullptr);
    // Awake and OnEnable run in here, before the journal is attached, so the first entry is Start.
    // Its label comes from the prefab.
    GameObject& instance = runtime.Instantiate(prefab, {0, 0, 0}, IdentityRotation());
    instance.GetComponent<Recorder>()->journal = &journal;
    StepFrames(1);
    EXPECT_EQ(journal.front(), "template.Start");
    EXPECT_EQ(runtime.Find("Money(Clone)"), &instance);
}

TEST_F(LifecycleTest, FindSkipsInactiveAndMatchesTags) {
    GameObject& a = Object("Police");
    a.tag = "Police";
    GameObject& b = Object("Police");
    b.tag = "Police";
    GameObject& c = Object("Car");
    c.tag = "Vehicle";
    GameObject& door = Object("DoorSpawn");
    door.transform().SetParent(&c.transform());
    // This one was created before b with the same name and tag, so a lookup that ignored activity
    // could return it.
    a.SetActive(false);
    EXPECT_EQ(runtime.Find("Police"), &b);
    EXPECT_EQ(runtime.FindWithTag("Vehicle"), &c);
    EXPECT_EQ(runtime.FindGameObjectsWithTag("Police").size(), 1u);
    EXPECT_EQ(runtime.Find("Car/DoorSpawn"), &door);
    EXPECT_EQ(c.transform().Find("DoorSpawn"), &door.transform());
    c.SetActive(false);
    EXPECT_EQ(runtime.Find("DoorSpawn"), nullptr);
    EXPECT_EQ(c.transform().Find("DoorSpawn"), &door.transform())
        << "Transform.Find sees inactive children";
}

TEST_F(LifecycleTest, GetComponentInChildrenAndParent) {
    GameObject& root = Object("Root");
    GameObject& child = Object("Child");
    child.transform().SetParent(&root.transform());
    auto& passive = child.AddComponent<Passive>();
    EXPECT_EQ(root.GetComponentInChildren<Passive>(), &passive);
    // The upward search begins with the object itself: this Passive sits on the child, while the
    // Recorder below is found on the root.
    EXPECT_EQ(child.GetComponentInParent<Passive>(), &passive);
    root.AddComponent<Recorder>();
    EXPECT_NE(child.GetComponentInParent<Recorder>(), nullptr);
    child.SetActive(false);
    EXPECT_EQ(root.GetComponentInChildren<Passive>(), nullptr);
    EXPECT_EQ(root.GetComponentInChildren<Passive>(true), &passive);
}

// A sealed type is found by its type table: only its own components, in order, the one
// marked for destruction passed over, through a const lookup too.
struct SealedPart : Component {
    using SealedType = SealedPart;
    int value = 0;
    static void Describe(TypeInfo<SealedPart>& t) { t.Name("SealedPart"); }
};

TEST_F(LifecycleTest, SealedTypeIsFoundByItsTable) {
    GameObject& object = Object();
    object.AddComponent<Passive>();
    auto& first = object.AddComponent<SealedPart>();
    auto& second = object.AddComponent<SealedPart>();
    first.value = 1;
    second.value = 2;
    EXPECT_EQ(object.GetComponent<SealedPart>(), &first);
    EXPECT_EQ(object.GetComponent<const SealedPart>(), &first);
    EXPECT_EQ(object.GetComponents<SealedPart>().size(), 2u);
    EXPECT_EQ(Object().GetComponent<SealedPart>(), nullptr);
    // The mark alone makes the lookup move on to the second part; no frame has to be stepped.
    runtime.Destroy(first);
    EXPECT_EQ(object.GetComponent<SealedPart>(), &second);
}

TEST_F(LifecycleTest, SetParentKeepsWorldPoseOrLocal) {
    GameObject& parent = Object();
    parent.transform().SetPosition({5, 0, 0});
    parent.transform().SetRotation(Euler(0, 90, 0));
    GameObject& child = Object();
    child.transform().SetPosition({5, 0, 1});
    // With true the world pose stays and the local one is worked out: the child is 1 along z from
    // the parent, and undoing the parent's 90 degree turn about y makes that offset (-1, 0, 0).
    child.transform().SetParent(&parent.transform(), true);
    EXPECT_TRUE(ApproximatelyEqual(child.transform().position(), {5, 0, 1}));
    EXPECT_TRUE(ApproximatelyEqual(child.transform().localPosition(), {-1, 0, 0}));
    // With false the local numbers stay. Without a parent they count as world coordinates, so the
    // child jumps from (5, 0, 1) to (-1, 0, 0).
    child.transform().SetParent(nullptr, false);
    EXPECT_TRUE(ApproximatelyEqual(child.transform().position(), {-1, 0, 0}));
    EXPECT_EQ(&child.transform().root(), &child.transform());
}

TEST_F(LifecycleTest, StaticsAreFreshPerRuntime) {
    struct Counter : Component {
        struct Statics {
            int count = 0;
        };
    };
    runtime.statics<Counter>().count = 3;
    EXPECT_EQ(runtime.statics<Counter>().count, 3);
    Runtime other;
    EXPECT_EQ(other.statics<Counter>().count, 0);
}

// A lower layer declares the fields; the component above it names them as its own.
struct RaisedFlags {
    struct Statics {
        bool raised = false;
    };
};
struct FlagsOwner : Component {
    using StaticsKey = RaisedFlags;
    using Statics = RaisedFlags::Statics;
};
// Has the same field as RaisedFlags but no StaticsKey, to show that sharing comes from the key and
// not from a matching shape.
struct OwnFlags : Component {
    struct Statics {
        bool raised = false;
    };
};

TEST_F(LifecycleTest, ATypeThatNamesAStaticsKeySharesThatKeysStatics) {
    runtime.statics<RaisedFlags>().raised = true;
    EXPECT_TRUE(runtime.statics<FlagsOwner>().raised);
    EXPECT_EQ(&runtime.statics<FlagsOwner>(), &runtime.statics<RaisedFlags>());
    EXPECT_FALSE(runtime.statics<OwnFlags>().raised) << "a type without a key keeps its own";
}

TEST_F(LifecycleTest, PostedWorkRunsAtStartOfNextFrame) {
    int ran = 0;
    // The posting thread is joined before ran is read, so the 0 below shows that Post queues the
    // call and does not make it on the spot.
    std::thread([&] { runtime.Post([&] { ++ran; }); }).join();
    EXPECT_EQ(ran, 0);
    StepFrames(1);
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace engine
