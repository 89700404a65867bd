// A crowd on a crafted navmesh: agents stand on the mesh's corners and walk to others' for a
// few seconds, so that a mesh whose links lead back to their own polygon, or to one that does
// not lead back, shows as a hang or a crash in the crowd's path following and its path
// optimisation. The input is read as the navmesh harness reads it: a first byte that is odd
// makes the rest one crafted tile in a mesh of sound parameters, else it is a whole file.
#include <vector>

#include "engine/core/runtime.h"
#include "engine/navigation/nav_bake.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation.h"
#include "engine/services/frame_services.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::NavMeshData mesh;
    std::string error;
    if (size > 0 && (data[0] & 1) != 0) {
        mesh.tileWidth = mesh.tileHeight = 64.0f;
        mesh.maxTiles = 64;
        mesh.maxPolysPerTile = 4096;
        mesh.tiles.emplace_back(data + 1, data + size);
    } else if (!engine::ParseNavMesh(std::vector<uint8_t>(data, data + size), mesh, error)) {
        return 0;
    }
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    auto& navigation = runtime.Get<engine::Navigation>();
    if (!navigation.Use(mesh, error)) return 0;
    std::vector<engine::Vector3> corners;
    navigation.NavMeshLines(corners);
    if (corners.empty()) return 0;
    constexpr size_t kAgents = 12;
    std::vector<engine::Ref<engine::NavMeshAgent>> agents;
    for (size_t i = 0; i < kAgents; ++i) {
        engine::GameObject& walker = runtime.CreateObject("Walker");
        walker.transform().SetPosition(corners[(i * 7919) % corners.size()]);
        auto& agent = walker.AddComponent<engine::NavMeshAgent>();
        agent.SetDestination(corners[(i * 104729 + corners.size() / 2) % corners.size()]);
        agents.emplace_back(&agent);
    }
    for (int frame = 0; frame < 120; ++frame) {
        runtime.Step(1.0f / 20.0f);
        // New goals now and then, so that paths are planned again over what the crowd reached.
        if (frame % 40 == 39) {
            size_t i = static_cast<size_t>(frame);
            for (const auto& agent : agents)
                if (agent) agent->SetDestination(corners[(i++ * 31337) % corners.size()]);
        }
    }
    return 0;
}
