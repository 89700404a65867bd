// Navmesh data, two ways. An input whose first byte is odd is one crafted tile (the rest of
// the input) in a mesh of sound parameters: what a file with a right checksum but crafted
// contents hands over. Any other input is a whole navmesh file. Either is checked, handed to
// Detour, queried and drawn.
#include <vector>

#include "engine/core/runtime.h"
#include "engine/navigation/nav_bake.h"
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
    std::vector<engine::Vector3> lines, corners;
    navigation.NavMeshLines(lines);
    navigation.CalculatePath(engine::Vector3(0.0f), engine::Vector3(10.0f, 0.0f, 10.0f), corners);
    return 0;
}
