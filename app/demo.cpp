/*
 * Builds a scene in code that keeps creating and destroying spinning objects, and sums it up for a
 * report. BuildDemoScene sets up a camera, a floor, a ring of pillars and one spawner; from then
 * on the spawner works by itself as the runtime steps. The counts live in the runtime's statics
 * for DemoSpinner: the spawner raises one, each spinner raises the other as it is destroyed, and
 * SummariseDemo reads both after the run.
 */
#include "app/demo.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"

namespace app {
namespace {

using engine::Vector3;

// Turns its object about y at a steady rate.
class DemoSpinner : public engine::Behaviour {
public:
    float degreesPerSecond = 90.0f;
    // Scaled by the frame's time, so the speed does not depend on the frame rate: 90 degrees a
    // second is 1.5 degrees in a frame of 1/60 s.
    void Update() { transform().Rotate(Vector3(0.0f, degreesPerSecond * time().deltaTime, 0.0f)); }
    void OnDestroy() { ++runtime().statics<DemoSpinner>().despawned; }

    struct Statics {
        int spawned = 0;
        int despawned = 0;
    };
    static void Describe(engine::TypeInfo<DemoSpinner>& t) {
        t.Name("DemoSpinner");
        t.Field("degreesPerSecond", &DemoSpinner::degreesPerSecond);
        t.Static("spawned", &Statics::spawned);
        t.Static("despawned", &Statics::despawned);
    }
};

// Spawns a spinner at a random place every `interval` seconds; each lives for a random while.
class DemoSpawner : public engine::Behaviour {
public:
    float interval = 0.05f;
    void Start() { InvokeRepeating("Spawn", 0.0f, interval); }
    void Spawn() {
        auto& r = runtime();
        engine::GameObject& object = r.CreateObject("Spinner");
        // SummariseDemo counts live objects by this tag. The pillars also carry a DemoSpinner but
        // no tag, so they stay out of the count.
        object.tag = "DemoSpinner";
        object.transform().SetPosition(
            Vector3(random().Range(-12.0f, 12.0f), random().Range(0.5f, 4.0f), random().Range(-12.0f, 12.0f)));
        const float size = random().Range(0.3f, 1.2f);
        object.transform().SetLocalScale(Vector3(size));
        auto& spinner = object.AddComponent<DemoSpinner>();
        spinner.degreesPerSecond = random().Range(-270.0f, 270.0f);
        auto& mesh = object.AddComponent<engine::MeshRenderer>();
        mesh.mesh = static_cast<engine::MeshShape>(random().Range(0, 4));
        mesh.color = engine::Color(random().Range(0.2f, 1.0f), random().Range(0.2f, 1.0f), random().Range(0.2f, 1.0f), 1.0f);
        // Counted here and not in DemoSpinner, since the pillars use that component too and would
        // be added to the total.
        ++r.statics<DemoSpinner>().spawned;
        // At 20 spawns a second and lives of 0.5 to 3 s, roughly 10 to 60 spinners are alive once
        // the scene has settled.
        r.Destroy(object, random().Range(0.5f, 3.0f));
    }
    static void Describe(engine::TypeInfo<DemoSpawner>& t) {
        t.Name("DemoSpawner");
        t.Field("interval", &DemoSpawner::interval);
        t.Operation("Spawn", &DemoSpawner::Spawn);
    }
};

}  // namespace

void BuildDemoScene(engine::Runtime& runtime) {
    runtime.scenes.SetActiveSceneInfo({"Demo", -1});

    engine::GameObject& camera = runtime.CreateObject("Main Camera");
    camera.tag = "MainCamera";
    camera.AddComponent<engine::Camera>();
    camera.transform().SetPosition(Vector3(0.0f, 14.0f, -24.0f));
    camera.transform().LookAt(Vector3(0.0f, 1.0f, 0.0f));

    engine::GameObject& floor = runtime.CreateObject("Floor");
    floor.transform().SetLocalScale(Vector3(3.0f, 1.0f, 3.0f));
    auto& floorMesh = floor.AddComponent<engine::MeshRenderer>();
    floorMesh.mesh = engine::MeshShape::Plane;
    floorMesh.color = engine::Color(0.35f, 0.37f, 0.4f, 1.0f);

    for (int i = 0; i < 8; ++i) {
        engine::GameObject& pillar = runtime.CreateObject(fmt::format("Pillar{}", i));
        // Eight steps of 45 degrees close the circle: pillar 2 stands at 90 degrees, at about (0,
        // 1, 16).
        const float angle = static_cast<float>(i) * 45.0f * engine::kDeg2Rad;
        pillar.transform().SetPosition(Vector3(16.0f * std::cos(angle), 1.0f, 16.0f * std::sin(angle)));
        pillar.AddComponent<DemoSpinner>().degreesPerSecond = 45.0f;
        auto& mesh = pillar.AddComponent<engine::MeshRenderer>();
        mesh.mesh = engine::MeshShape::Capsule;
        mesh.color = engine::Color(0.9f, 0.6f, 0.2f, 1.0f);
    }

    runtime.CreateObject("Spawner").AddComponent<DemoSpawner>();
}

// To be called while the runtime still holds the scene, since everything but `wallSeconds` is read
// from it.
DemoSummary SummariseDemo(engine::Runtime& runtime, double wallSeconds) {
    auto& r = runtime;
    DemoSummary summary;
    summary.frames = runtime.time.frameCount;
    summary.spawned = r.statics<DemoSpinner>().spawned;
    summary.despawned = r.statics<DemoSpinner>().despawned;
    summary.live = static_cast<int>(runtime.FindGameObjectsWithTag("DemoSpinner").size());
    summary.gameSeconds = runtime.time.time;
    summary.wallSeconds = wallSeconds;
    return summary;
}

std::string FormatDemoSummary(const DemoSummary& s) {
    return fmt::format(
        "demo: {} frames, {:.2f} s of game time in {:.3f} s; objects spawned {}, despawned {}, live {}",
        s.frames, s.gameSeconds, s.wallSeconds, s.spawned, s.despawned, s.live);
}

}  // namespace app
