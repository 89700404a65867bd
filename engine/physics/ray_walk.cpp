// Our own ray walk: every ray cast (Raycast, RaycastAll, the wheels' rays) comes here. Boxes,
// spheres and capsules, and compound bodies made only of them, take our exact ray tests; any
// other shape (a mesh, a hull, a compound holding one) takes Bullet's rayTestSingle.
// ray_walk_test.cpp holds the first collider met to the one Bullet's own ray test meets.

#include "engine/physics/ray_walk.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/sphere_collider.h"

namespace engine::physics_internal {

namespace {

// A ray visits a grid instead of walking a broadphase tree once the tree holds this many
// objects on layers the ray keeps.
constexpr int kGridMinimum = 64;
// Cells of 4 m for moving objects (a car fits a cell or two, a person a quarter) and 8 m for
// those at rest (a house covers a few), coarser when the objects spread beyond 2 or 4 km.
constexpr float kMovingCell = 4.0f;
constexpr float kRestingCell = 8.0f;
constexpr int kGridMaxSide = 512;
// An object whose box covers more cells (the ground) is tested by every ray instead.
constexpr int kGridMaxCellsPerObject = 64;
// A grid whose cells hold more objects than this on average is crowded (a city's kerbs, props
// and road pieces): the tree, which passes over a cell's low clutter at once, is walked
// instead.
constexpr size_t kGridMaxMeanPerCell = 4;
// Rays shorter than this over the ground walk the tree at rest.
constexpr float kLongRay = 3.0f * kRestingCell;

const btDbvtVolume& VolumeOf(const btBroadphaseProxy& proxy) {
    return static_cast<const btDbvtProxy&>(proxy).leaf->volume;
}

// Files the grid's listed objects in cells of `cellSize` (or coarser) over their extent.
void FileInCells(ProxyGrid& grid, float cellSize) {
    grid.oversized.clear();
    grid.seen.assign(grid.objects.size(), 0);
    grid.ray = 0;
    if (grid.objects.empty()) {
        grid.columns = grid.rows = 0;
        grid.crowded = false;
        grid.cellStart.assign(1, 0);
        grid.cellObjects.clear();
        return;
    }
    float minX = BT_LARGE_FLOAT, minZ = BT_LARGE_FLOAT, maxX = -BT_LARGE_FLOAT,
          maxZ = -BT_LARGE_FLOAT;
    for (const ProxyGrid::Entry& entry : grid.objects) {
        const btDbvtVolume& volume = VolumeOf(*entry.proxy);
        minX = std::min(minX, volume.Mins().x());
        minZ = std::min(minZ, volume.Mins().z());
        maxX = std::max(maxX, volume.Maxs().x());
        maxZ = std::max(maxZ, volume.Maxs().z());
    }
    grid.cell = std::max(cellSize, std::max(maxX - minX, maxZ - minZ) / (kGridMaxSide - 1));
    grid.originX = minX;
    grid.originZ = minZ;
    grid.columns = std::min(kGridMaxSide, static_cast<int>((maxX - minX) / grid.cell) + 1);
    grid.rows = std::min(kGridMaxSide, static_cast<int>((maxZ - minZ) / grid.cell) + 1);
    const auto column = [&](btScalar x) {
        return std::clamp(static_cast<int>((x - grid.originX) / grid.cell), 0, grid.columns - 1);
    };
    const auto row = [&](btScalar z) {
        return std::clamp(static_cast<int>((z - grid.originZ) / grid.cell), 0, grid.rows - 1);
    };
    struct Span {
        int x0, x1, z0, z1;
    };
    const auto spanOf = [&](const ProxyGrid::Entry& entry) {
        const btDbvtVolume& volume = VolumeOf(*entry.proxy);
        return Span{column(volume.Mins().x()), column(volume.Maxs().x()), row(volume.Mins().z()),
                    row(volume.Maxs().z())};
    };
    const auto oversized = [](const Span& span) {
        return (span.x1 - span.x0 + 1) * (span.z1 - span.z0 + 1) > kGridMaxCellsPerObject;
    };
    // Counted per cell, summed to each cell's end, then filled back to front: each cell's
    // offset ends at its start.
    const size_t cells = static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows);
    grid.cellStart.assign(cells + 1, 0);
    size_t filed = 0;
    for (const ProxyGrid::Entry& entry : grid.objects) {
        const Span span = spanOf(entry);
        if (oversized(span)) continue;
        for (int z = span.z0; z <= span.z1; ++z)
            for (int x = span.x0; x <= span.x1; ++x, ++filed)
                ++grid.cellStart[static_cast<size_t>(z) * grid.columns + x];
    }
    size_t occupied = 0;
    for (size_t c = 0; c < cells; ++c) occupied += grid.cellStart[c] != 0 ? 1 : 0;
    grid.crowded = filed > kGridMaxMeanPerCell * std::max<size_t>(1, occupied);
    for (size_t c = 1; c <= cells; ++c) grid.cellStart[c] += grid.cellStart[c - 1];
    grid.cellObjects.resize(filed);
    for (size_t i = 0; i < grid.objects.size(); ++i) {
        const Span span = spanOf(grid.objects[i]);
        if (oversized(span)) {
            grid.oversized.push_back(static_cast<uint32_t>(i));
            continue;
        }
        for (int z = span.z0; z <= span.z1; ++z)
            for (int x = span.x0; x <= span.x1; ++x)
                grid.cellObjects[--grid.cellStart[static_cast<size_t>(z) * grid.columns + x]] =
                    static_cast<uint32_t>(i);
    }
}

// The moving objects of `moving` in their grid, filed again when an object was added,
// removed, re-filed or given a new box since.
ProxyGrid& MovingGridOf(World& world, const MovingByLayers& moving) {
    ProxyGrid& grid = world.movingGrid;
    const CountingBroadphase& broadphase = world.broadphase;
    if (grid.builtChanges == broadphase.changes && grid.builtBoundsMoves == broadphase.boundsMoves)
        return grid;
    grid.builtChanges = broadphase.changes;
    grid.builtBoundsMoves = broadphase.boundsMoves;
    grid.objects.clear();
    for (const MovingByLayers::Group& group : moving.groups)
        for (btBroadphaseProxy* proxy : group.proxies)
            grid.objects.push_back({proxy, group.layers});
    FileInCells(grid, kMovingCell);
    return grid;
}

// The objects at rest in their grid, filed again when one joined or left their tree (one
// that moves or takes a new box leaves it). A collider's layer may change meanwhile: each
// is tested, and the test reads its layer.
ProxyGrid& RestingGridOf(World& world) {
    ProxyGrid& grid = world.restingGrid;
    const CountingBroadphase& broadphase = world.broadphase;
    if (grid.builtChanges == broadphase.restingChanges) return grid;
    grid.builtChanges = broadphase.restingChanges;
    grid.objects.clear();
    for (btDbvtProxy* proxy = broadphase.m_stageRoots[btDbvtBroadphase::STAGECOUNT]; proxy;
         proxy = proxy->links[1])
        grid.objects.push_back({proxy, ~0});
    FileInCells(grid, kRestingCell);
    return grid;
}

// A ray through the broadphase trees of the main world, nearest first: a node beyond the
// closest hit so far is not entered, an object on no layer of the mask is not tested, and
// boxes, spheres and capsules are met by exact ray tests (the first point of the shape along
// the ray). Other shapes (meshes, hulls) go through Bullet's own test.
class RayQuery {
public:
    RayQuery(physics_internal::World& world, RayCallback& callback, const btVector3& from,
             const btVector3& to)
        : world_(world), callback_(callback), from_(from), to_(to) {
        const btVector3 delta = to - from;
        length_ = delta.length();
        const btVector3 unit = delta / length_;
        inverse_ = btVector3(unit.x() == 0 ? BT_LARGE_FLOAT : 1 / unit.x(),
                             unit.y() == 0 ? BT_LARGE_FLOAT : 1 / unit.y(),
                             unit.z() == 0 ? BT_LARGE_FLOAT : 1 / unit.z());
        signs_[0] = inverse_.x() < 0;
        signs_[1] = inverse_.y() < 0;
        signs_[2] = inverse_.z() < 0;
        fromTransform_.setIdentity();
        fromTransform_.setOrigin(from);
        toTransform_.setIdentity();
        toTransform_.setOrigin(to);
    }

    void Run(RestingNear* near = nullptr, btScalar margin = 0) {
        // The tree of objects at rest first (static geometry settles there): the nearest wall
        // it meets shortens the ray for the moving objects.
        if (near)
            TestNear(*near, margin);
        else if (world_.broadphase.m_sets[1].m_leaves >= kGridMinimum && Long() &&
                 !RestingGridOf(world_).crowded)
            WalkGrid(world_.restingGrid);
        else
            Walk(world_.broadphase.m_sets[1].m_root);
        // Moving objects: when the mask keeps only a few of them (a sight ray leaves the
        // characters' bodies out), those few are tested directly rather than walking the tree;
        // when it keeps many of a crowd, the cells of their grid that the ray crosses are.
        const physics_internal::MovingByLayers& moving = world_.MovingObjectsByLayer();
        if (!moving.FewOn(callback_.layerMask)) {
            if (moving.total >= kGridMinimum && !MovingGridOf(world_, moving).crowded)
                WalkGrid(world_.movingGrid);
            else
                Walk(world_.broadphase.m_sets[0].m_root);
            return;
        }
        for (const auto& group : moving.groups) {
            if (!(group.layers & callback_.layerMask)) continue;
            for (btBroadphaseProxy* proxy : group.proxies) {
                btScalar entry = 0;
                if (Enters(*static_cast<btDbvtProxy*>(proxy)->leaf, entry)) Test(*proxy);
            }
        }
    }

private:
    // The objects at rest whose boxes the ray enters, from the list kept round earlier rays
    // (taken again when this ray leaves its box or the tree at rest changed). Each is tested
    // as the tree walk tests it; only the order differs, which decides nothing but a tie
    // between two colliders met at exactly the same fraction.
    void TestNear(RestingNear& near, btScalar margin) {
        btVector3 low = from_, high = from_;
        low.setMin(to_);
        high.setMax(to_);
        const CountingBroadphase& broadphase = world_.broadphase;
        const bool kept = near.world == &world_ && near.builtChanges == broadphase.restingChanges &&
                          near.min.x() <= low.x() && near.min.y() <= low.y() &&
                          near.min.z() <= low.z() && high.x() <= near.max.x() &&
                          high.y() <= near.max.y() && high.z() <= near.max.z();
        if (!kept) {
            struct Collect : btDbvt::ICollide {
                std::vector<btBroadphaseProxy*>& found;
                explicit Collect(std::vector<btBroadphaseProxy*>& f) : found(f) {}
                void Process(const btDbvtNode* leaf) override {
                    found.push_back(static_cast<btBroadphaseProxy*>(leaf->data));
                }
            };
            const btVector3 widen(margin, margin, margin);
            near.world = &world_;
            near.builtChanges = broadphase.restingChanges;
            near.min = low - widen;
            near.max = high + widen;
            near.proxies.clear();
            Collect collect(near.proxies);
            broadphase.m_sets[1].collideTVNoStackAlloc(broadphase.m_sets[1].m_root,
                                                       btDbvtVolume::FromMM(near.min, near.max),
                                                       world_.treeStack, collect);
        }
        for (btBroadphaseProxy* proxy : near.proxies) {
            btScalar entry = 0;
            if (Enters(*static_cast<btDbvtProxy*>(proxy)->leaf, entry)) Test(*proxy);
        }
    }

    void Walk(const btDbvtNode* root) {
        btScalar rootEntry = 0;
        if (!root || !Enters(*root, rootEntry)) return;
        std::vector<physics_internal::World::RayNode>& stack = world_.rayStack;
        stack.clear();
        stack.push_back({root, rootEntry});
        while (!stack.empty()) {
            const auto [node, entry] = stack.back();
            stack.pop_back();
            // The reach may have shrunk since the node was pushed.
            if (!callback_.collectAll && entry >= callback_.m_closestHitFraction * length_)
                continue;
            if (!node->isinternal()) {
                Test(*static_cast<btBroadphaseProxy*>(node->data));
                continue;
            }
            // The nearer child is walked first, so that its hits cut the farther one short.
            btScalar entry0 = 0, entry1 = 0;
            const bool in0 = Enters(*node->childs[0], entry0);
            const bool in1 = Enters(*node->childs[1], entry1);
            if (in0 && in1) {
                if (entry0 <= entry1) {
                    stack.push_back({node->childs[1], entry1});
                    stack.push_back({node->childs[0], entry0});
                } else {
                    stack.push_back({node->childs[0], entry0});
                    stack.push_back({node->childs[1], entry1});
                }
            } else if (in0) {
                stack.push_back({node->childs[0], entry0});
            } else if (in1) {
                stack.push_back({node->childs[1], entry1});
            }
        }
    }

    // The cells the ray crosses over the ground plane, in the order it crosses them, each
    // object in them tested once; no cell beyond the closest hit so far is visited.
    void WalkGrid(ProxyGrid& grid) {
        if (grid.objects.empty()) return;
        if (++grid.ray == 0) {
            std::fill(grid.seen.begin(), grid.seen.end(), 0);
            grid.ray = 1;
        }
        const auto visit = [&](uint32_t index) {
            if (grid.seen[index] == grid.ray) return;
            grid.seen[index] = grid.ray;
            const ProxyGrid::Entry& entry = grid.objects[index];
            if (!(entry.layers & callback_.layerMask)) return;
            btScalar entered = 0;
            if (Enters(*static_cast<btDbvtProxy*>(entry.proxy)->leaf, entered)) Test(*entry.proxy);
        };
        for (uint32_t index : grid.oversized) visit(index);
        // The segment's part over the grid, as fractions of the segment.
        const btScalar dx = to_.x() - from_.x(), dz = to_.z() - from_.z();
        const btScalar lowX = grid.originX, highX = grid.originX + grid.cell * grid.columns;
        const btScalar lowZ = grid.originZ, highZ = grid.originZ + grid.cell * grid.rows;
        btScalar enter = 0, leave = 1;
        const auto clip = [&](btScalar start, btScalar delta, btScalar low, btScalar high) {
            if (delta == 0) return start >= low && start <= high;
            btScalar t0 = (low - start) / delta, t1 = (high - start) / delta;
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            return enter <= leave;
        };
        if (!clip(from_.x(), dx, lowX, highX) || !clip(from_.z(), dz, lowZ, highZ)) return;
        const btScalar startX = from_.x() + dx * enter, startZ = from_.z() + dz * enter;
        int x = std::clamp(static_cast<int>((startX - lowX) / grid.cell), 0, grid.columns - 1);
        int z = std::clamp(static_cast<int>((startZ - lowZ) / grid.cell), 0, grid.rows - 1);
        const int stepX = dx > 0 ? 1 : (dx < 0 ? -1 : 0), stepZ = dz > 0 ? 1 : (dz < 0 ? -1 : 0);
        // Where the segment crosses the next column and row boundary, and how far apart they are.
        btScalar nextX = BT_LARGE_FLOAT, nextZ = BT_LARGE_FLOAT, deltaX = BT_LARGE_FLOAT,
                 deltaZ = BT_LARGE_FLOAT;
        if (stepX != 0) {
            nextX = (lowX + grid.cell * (x + (stepX > 0 ? 1 : 0)) - from_.x()) / dx;
            deltaX = grid.cell / std::fabs(dx);
        }
        if (stepZ != 0) {
            nextZ = (lowZ + grid.cell * (z + (stepZ > 0 ? 1 : 0)) - from_.z()) / dz;
            deltaZ = grid.cell / std::fabs(dz);
        }
        btScalar cellEntry = enter;
        for (;;) {
            if (!callback_.collectAll && cellEntry > callback_.m_closestHitFraction) return;
            const size_t cell = static_cast<size_t>(z) * grid.columns + x;
            for (uint32_t i = grid.cellStart[cell]; i < grid.cellStart[cell + 1]; ++i)
                visit(grid.cellObjects[i]);
            if (nextX < nextZ) {
                cellEntry = nextX;
                x += stepX;
                nextX += deltaX;
            } else {
                cellEntry = nextZ;
                z += stepZ;
                nextZ += deltaZ;
            }
            if (cellEntry > leave || x < 0 || x >= grid.columns || z < 0 || z >= grid.rows) return;
        }
    }

    // Whether the ray runs across several cells of the grid at rest; a short one (a wheel's)
    // walks the tree, which passes over the clutter of its cell at once.
    bool Long() const {
        const btScalar dx = to_.x() - from_.x(), dz = to_.z() - from_.z();
        return dx * dx + dz * dz >= kLongRay * kLongRay;
    }

    // Whether the ray, as far as it still reaches, enters the node's box; `entry` is where.
    bool Enters(const btDbvtNode& node, btScalar& entry) const {
        const btVector3 bounds[2] = {node.volume.Mins(), node.volume.Maxs()};
        entry = 0;
        const btScalar reach =
            callback_.collectAll ? length_ : callback_.m_closestHitFraction * length_;
        return btRayAabb2(from_, inverse_, signs_, bounds, entry, 0, reach);
    }

    // The layer as of the last step (or the shape's building), as pairs and triggers see it.
    bool OnMask(const ColliderRecord& record) const {
        return (callback_.layerMask & LayerBit(record.layer)) != 0;
    }

    void Test(btBroadphaseProxy& proxy) {
        if (!callback_.needsCollision(&proxy)) return;
        const auto* object = static_cast<const btCollisionObject*>(proxy.m_clientObject);
        const btCollisionShape* shape = object->getCollisionShape();
        const btTransform& pose = object->getWorldTransform();
        if (object->getUserIndex() == physics_internal::kColliderObject) {
            auto* record = static_cast<ColliderRecord*>(object->getUserPointer());
            if (!OnMask(*record)) return;
            if (!TestShape(*shape, pose, record)) Fallback(*object);
            return;
        }
        if (object->getUserIndex() != physics_internal::kBodyObject) return;
        const auto* body =
            static_cast<const physics_internal::BodyRecord*>(object->getUserPointer());
        if (!body->compound) {
            if (body->solids.empty() || !OnMask(*body->solids.front())) return;
            if (!TestShape(*shape, pose, body->solids.front())) Fallback(*object);
            return;
        }
        bool anyOnMask = false;
        for (const ColliderRecord* solid : body->solids) anyOnMask = anyOnMask || OnMask(*solid);
        if (!anyOnMask) return;
        const btCompoundShape& compound = *body->compound;
        for (int i = 0; i < compound.getNumChildShapes(); ++i) {
            if (!Exact(*compound.getChildShape(i))) {
                Fallback(*object);
                return;
            }
        }
        for (int i = 0;
             i < compound.getNumChildShapes() && i < static_cast<int>(body->solids.size()); ++i) {
            ColliderRecord* child = body->solids[static_cast<size_t>(i)];
            if (OnMask(*child))
                TestShape(*compound.getChildShape(i), pose * compound.getChildTransform(i), child);
        }
    }

    static bool Exact(const btCollisionShape& shape) {
        const int type = shape.getShapeType();
        return type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE ||
               type == CAPSULE_SHAPE_PROXYTYPE;
    }

    // False when the shape has no exact test here.
    bool TestShape(const btCollisionShape& shape, const btTransform& pose, ColliderRecord* record) {
        const btVector3 a = pose.invXform(from_);
        const btVector3 d = pose.invXform(to_) - a;
        btScalar fraction = 0;
        btVector3 normal(0, 0, 0);
        bool hit = false;
        switch (shape.getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
                hit = RayBox(a, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(),
                             fraction, normal);
                break;
            case SPHERE_SHAPE_PROXYTYPE:
                hit = RayCapsule(a, d, static_cast<const btSphereShape&>(shape).getRadius(), 1, 0,
                                 fraction, normal);
                break;
            case CAPSULE_SHAPE_PROXYTYPE: {
                const auto& capsule = static_cast<const btCapsuleShape&>(shape);
                hit = RayCapsule(a, d, capsule.getRadius(), capsule.getUpAxis(),
                                 capsule.getHalfHeight(), fraction, normal);
                break;
            }
            default:
                return false;
        }
        if (hit) Report(record, fraction, pose.getBasis() * normal);
        return true;
    }

    void Report(ColliderRecord* record, btScalar fraction, const btVector3& normal) {
        if (!(fraction > 0)) return;  // the ray starts inside: not hit
        if (callback_.collectAll) {
            callback_.found.push_back({record, fraction, normal});
            return;
        }
        // Ties go to the collider registered first, whatever order the trees are walked in.
        const bool nearer =
            fraction < callback_.m_closestHitFraction ||
            (fraction == callback_.m_closestHitFraction && callback_.closest.collider &&
             record->id < callback_.closest.collider->id);
        if (!nearer) return;
        callback_.m_closestHitFraction = fraction;
        callback_.closest = {record, fraction, normal};
    }

    void Fallback(const btCollisionObject& object) {
        btCollisionWorld::rayTestSingle(
            fromTransform_, toTransform_, const_cast<btCollisionObject*>(&object),
            object.getCollisionShape(), object.getWorldTransform(), callback_);
    }

    // The ray a + t d, t in [0, 1], against the box of half extents `half` at the origin.
    static bool RayBox(const btVector3& a, const btVector3& d, const btVector3& half,
                       btScalar& fraction, btVector3& normal) {
        btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
        int enterAxis = -1;
        for (int axis = 0; axis < 3; ++axis) {
            if (d[axis] == 0) {
                if (a[axis] < -half[axis] || a[axis] > half[axis]) return false;
                continue;
            }
            const btScalar inverse = 1 / d[axis];
            btScalar t0 = (-half[axis] - a[axis]) * inverse;
            btScalar t1 = (half[axis] - a[axis]) * inverse;
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > enter) {
                enter = t0;
                enterAxis = axis;
            }
            leave = std::min(leave, t1);
            if (enter > leave) return false;
        }
        if (enterAxis < 0 || enter > 1 || leave < 0) return false;
        fraction = enter;
        normal.setZero();
        normal[enterAxis] = d[enterAxis] > 0 ? -1 : 1;
        return true;
    }

    // The ray a + t d, t in [0, 1], against the capsule of radius `radius` round the segment
    // from -halfHeight to +halfHeight on `axis` (a sphere when halfHeight is 0). The first
    // entry into the union of the side and the two end spheres.
    static bool RayCapsule(const btVector3& a, const btVector3& d, btScalar radius, int axis,
                           btScalar halfHeight, btScalar& fraction, btVector3& normal) {
        const btScalar r2 = radius * radius;
        btScalar best = BT_LARGE_FLOAT;
        auto sphere = [&](btScalar at) {
            btVector3 m = a;
            m[axis] -= at;
            const btScalar qa = d.length2(), qb = m.dot(d), qc = m.length2() - r2;
            if (qc <= 0) {
                best = 0;  // starts inside
                return;
            }
            const btScalar disc = qb * qb - qa * qc;
            if (qa == 0 || disc < 0) return;
            const btScalar t = (-qb - std::sqrt(disc)) / qa;
            if (t >= 0 && t <= 1) best = std::min(best, t);
        };
        sphere(halfHeight);
        if (halfHeight > 0) {
            sphere(-halfHeight);
            const int i = (axis + 1) % 3, j = (axis + 2) % 3;
            const btScalar qa = d[i] * d[i] + d[j] * d[j];
            const btScalar qb = a[i] * d[i] + a[j] * d[j];
            const btScalar qc = a[i] * a[i] + a[j] * a[j] - r2;
            if (qc <= 0 && a[axis] >= -halfHeight && a[axis] <= halfHeight)
                best = 0;  // starts inside
            const btScalar disc = qb * qb - qa * qc;
            if (qa > 0 && disc >= 0 && qc > 0) {
                const btScalar t = (-qb - std::sqrt(disc)) / qa;
                const btScalar along = a[axis] + t * d[axis];
                if (t >= 0 && t <= 1 && along >= -halfHeight && along <= halfHeight)
                    best = std::min(best, t);
            }
        }
        if (best == BT_LARGE_FLOAT) return false;
        fraction = best;
        btVector3 point = a + d * best;
        btVector3 onAxis(0, 0, 0);
        onAxis[axis] = std::clamp(point[axis], -halfHeight, halfHeight);
        normal = point - onAxis;
        if (normal.length2() > 0) normal.normalize();
        return true;
    }

    physics_internal::World& world_;
    RayCallback& callback_;
    btVector3 from_, to_, inverse_;
    unsigned int signs_[3];
    btScalar length_ = 0;
    btTransform fromTransform_, toTransform_;
};

}  // namespace

void WalkRay(World& world, RayCallback& callback, const btVector3& from, const btVector3& to) {
    RayQuery(world, callback, from, to).Run();
}

void WalkRayNear(World& world, RayCallback& callback, const btVector3& from, const btVector3& to,
                 RestingNear& near, btScalar margin) {
    RayQuery(world, callback, from, to).Run(&near, margin);
}

}  // namespace engine::physics_internal
