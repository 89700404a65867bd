// Where the shipped content places things, and what the colliders placed there hear.
#include "tests/content/content_check_fixture.h"

namespace {

using namespace content_check;

// Tags whose rules read the root of a collider's object: the root must carry the tag itself.
const char* const kRootReadTags[] = {"Vehicle", "Player", "Police", "Enemy", "Public"};
// Components whose object the game finds as the root of a collider it meets.
const char* const kRootReadComponents[] = {"VehicleScript", "VehicleController",
                                           "MoneyScript",   "PublicCharacter",
                                           "DoneEnemyAI",   "DoneEnemySight"};
// Tags, component types and names of the points the game places things at or sends them to.
const char* const kPlacedPointTags[] = {"Mission",       "Race1Waypoint", "Race3Waypoint",
                                        "Race4Waypoint", "RaceWaypoint",  "EndFlag"};
const char* const kPlacedPointComponents[] = {"MoneyScript", "ParkArea", "EndFlag",
                                              "Mission1Waypoints"};
const char* const kPlacedPointNames[] = {"VanEnd", "Race1Finish", "Race2Finish", "Race3Finish",
                                         "Race4Finish"};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const auto& list, const std::string& value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

std::string PathOf(const GameObject& object) {
    std::string path = object.name;
    for (const engine::Transform* up = object.transform().parent(); up; up = up->parent()) {
        path = up->gameObject().name + "/" + path;
    }
    return path;
}

bool HasComponentNamed(const GameObject& object, const char* const* begin, const char* const* end) {
    for (const auto& component : object.components()) {
        if (std::find(begin, end, component->type().name) != end) return true;
    }
    return false;
}

// A field that names places: spawn points, patrol and race way points, a list of "points" (a
// muzzle, where shot effects spawn, or a template is no place; nor is a single object holding
// points, such as the markers' parent).
bool NamesPlaces(const std::string& field, bool list) {
    const std::string name = Lower(field);
    for (const char* word : {"bullet", "cartridge", "prefab"}) {
        if (name.find(word) != std::string::npos) return false;
    }
    for (const char* word : {"spawn", "waypoint", "patrol"}) {
        if (name.find(word) != std::string::npos) return true;
    }
    return list && name.ends_with("points");
}

const GameObject* ObjectOfRef(const engine::FieldType& type, const void* value) {
    const engine::Object* target = static_cast<const engine::RefBase*>(value)->GetObject();
    if (type.kind == engine::FieldKind::ObjectRef) return dynamic_cast<const GameObject*>(target);
    const auto* component = dynamic_cast<const engine::Component*>(target);
    return component ? &component->gameObject() : nullptr;
}

// Objects that the fields naming places of every component refer to (a spawn point list, a
// patrol route), so that points added by any component are checked without a list here.
void CollectFieldPoints(engine::Component& component, std::set<const GameObject*>& points) {
    using engine::FieldKind;
    for (const engine::FieldInfo& field : component.type().fields) {
        const engine::FieldType& type = *field.type;
        if (!NamesPlaces(field.name, type.kind == FieldKind::Array)) continue;
        void* value = field.address(component);
        const bool isRef =
            type.kind == FieldKind::ObjectRef || type.kind == FieldKind::ComponentRef;
        if (isRef) {
            if (const GameObject* object = ObjectOfRef(type, value)) points.insert(object);
        } else if (type.kind == FieldKind::Array &&
                   (type.element->kind == FieldKind::ObjectRef ||
                    type.element->kind == FieldKind::ComponentRef)) {
            for (size_t i = 0; i < type.arraySize(value); ++i) {
                if (const GameObject* object = ObjectOfRef(*type.element, type.arrayAt(value, i))) {
                    points.insert(object);
                }
            }
        }
    }
}

// Every object whose root the rules read is the root: a folder above a vehicle or a pickup
// makes every rule that reads a collider's root see the folder instead.
TEST_F(ContentCheckTest, EveryObjectWhoseRootTheGameReadsIsTopLevel) {
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        for (GameObject* object : Objects()) {
            const GameObject& root = object->transform().root().gameObject();
            if (Contains(kRootReadTags, object->tag)) {
                if (root.tag != object->tag) {
                    ADD_FAILURE() << scene << ": " << PathOf(*object) << " is tagged \""
                                  << object->tag << "\" but its root " << root.name
                                  << " is tagged \"" << root.tag << "\"";
                }
            }
            const bool rootRead = HasComponentNamed(*object, std::begin(kRootReadComponents),
                                                    std::end(kRootReadComponents)) ||
                                  object->name == "Money(Clone)";
            if (rootRead) {
                if (object->transform().parent()) {
                    ADD_FAILURE() << scene << ": " << PathOf(*object)
                                  << " must be a top-level object";
                }
            }
        }
    }
}

// Ground is built of boxes of some tens of metres: a short ray onto a box hundreds of metres
// wide (the walk's 0.2 m ground check) misses often enough that the player treads on the spot.
TEST_F(ContentCheckTest, NoStaticBoxIsWiderThanSixtyMetres) {
    constexpr float kWidest = 60.0f;  // [Units: m]
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        for (GameObject* object : Objects()) {
            if (object->layer == game::kWaterLayer) continue;  // touching it ends the game
            for (const auto* box : object->GetComponents<engine::BoxCollider>()) {
                if (box->isTrigger || box->attachedRigidbody()) continue;
                const engine::Vector3 size = box->size * object->transform().lossyScale();
                if (std::max(std::abs(size.x), std::abs(size.z)) > kWidest) {
                    ADD_FAILURE() << scene << ": " << PathOf(*object) << " is a static box of "
                                  << std::abs(size.x) << " x " << std::abs(size.z) << " m";
                }
            }
        }
    }
}

// The characters' sight spheres hear only what they look for: they leave out the bodies of
// characters and the static city, which every static solid is on (bar the water, a layer
// of its own). Otherwise a 20 m sphere touches every building and limb round it every step.
TEST_F(ContentCheckTest, SightSpheresLeaveOutCharactersAndTheStaticCity) {
    constexpr int kLeftOut =
        engine::LayerBit(game::kCharactersLayer) | engine::LayerBit(game::kSceneryLayer);
    auto& assets = runtime.Get<engine::Assets>();
    for (const std::string& name : FileNames(kContent / "templates")) {
        std::string error;
        const GameObject* root = assets.GetTemplate(name, error);
        ASSERT_NE(root, nullptr) << error;
        if (root->tag != "Police" && root->tag != "Public" && root->tag != "Enemy") continue;
        int spheres = 0;
        for (const auto* sphere : root->GetComponents<engine::SphereCollider>()) {
            if (!sphere->isTrigger) continue;
            ++spheres;
            EXPECT_EQ(sphere->excludeLayers & kLeftOut, kLeftOut) << name << "'s sight sphere";
        }
        EXPECT_EQ(spheres, 1) << name;
    }
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        for (GameObject* object : Objects()) {
            if (object->layer == game::kWaterLayer || object->layer == game::kSceneryLayer)
                continue;
            // Whether it is static is read from the hierarchy: an inactive object's
            // colliders have no body attached yet.
            if (object->GetComponentInParent<engine::Rigidbody>()) continue;
            for (const auto* collider : object->GetComponents<engine::Collider>()) {
                if (collider->isTrigger) continue;
                ADD_FAILURE() << scene << ": " << PathOf(*object)
                              << " is a static solid off the Scenery layer";
                break;
            }
        }
    }
}

// A trigger nothing of which listens (a marker, a race gate, money, a car's entry zone) is
// looked for only by the player, his car or a mission's vehicle: it leaves the crowd, the
// static city and the traffic out, so people walking and cars driving through it cost
// nothing and set nothing off.
TEST_F(ContentCheckTest, TriggersNothingListensOnLeaveOutTheCrowd) {
    constexpr int kLeftOut = engine::LayerBit(game::kCharactersLayer) |
                             engine::LayerBit(game::kSceneryLayer) |
                             engine::LayerBit(game::kTrafficLayer);
    auto listens = [](const GameObject& object) {
        for (const auto& component : object.components()) {
            const auto& type = component->type();
            if (type.onTriggerEnter || type.onTriggerStay || type.onTriggerExit) return true;
        }
        return false;
    };
    auto check = [&](const std::string& where, const GameObject& object) {
        if (listens(object)) return;
        const auto* body = object.GetComponentInParent<engine::Rigidbody>();
        if (body && listens(body->gameObject())) return;
        for (const auto* collider : object.GetComponents<engine::Collider>()) {
            if (collider->isTrigger && (collider->excludeLayers & kLeftOut) != kLeftOut)
                ADD_FAILURE() << where << ": " << PathOf(object) << " should leave out "
                              << "the Characters, Scenery and Traffic layers";
        }
    };
    auto& assets = runtime.Get<engine::Assets>();
    for (const char* name : {"Car", "CarBlue", "CarYellow", "Truck", "Money"}) {
        std::string error;
        const GameObject* root = assets.GetTemplate(name, error);
        ASSERT_NE(root, nullptr) << error;
        std::vector<const GameObject*> open{root};
        while (!open.empty()) {
            const GameObject* object = open.back();
            open.pop_back();
            check(name, *object);
            for (const engine::Transform* child : object->transform().children())
                open.push_back(&child->gameObject());
        }
    }
    Load("City");
    for (GameObject* object : Objects()) check("City", *object);
}

// Markers, pickups, spawn points, patrol and race way points and zones stand where a
// character can walk or a car can drive, and not inside anything solid.
TEST_F(ContentCheckTest, EveryPlacedPointStandsOnTheNavmeshOrARoadAndOutsideSolids) {
    auto& physics = runtime.Get<engine::Physics>();
    auto& navigation = runtime.Get<engine::Navigation>();
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        physics.SyncTransforms();

        std::set<const GameObject*> points;
        for (GameObject* object : Objects()) {
            if (Contains(kPlacedPointTags, object->tag) ||
                Contains(kPlacedPointNames, object->name) ||
                HasComponentNamed(*object, std::begin(kPlacedPointComponents),
                                  std::end(kPlacedPointComponents))) {
                points.insert(object);
            }
            // Patrol routes are the children of their parent ("PoliceWayPoints1").
            if (Lower(object->name).find("waypoints") != std::string::npos) {
                for (engine::Transform* child : object->transform().children())
                    points.insert(&child->gameObject());
            }
            for (const auto& component : object->components())
                CollectFieldPoints(*component, points);
        }

        for (const GameObject* point : points) {
            const std::string where = scene + ": " + PathOf(*point);
            const engine::Vector3 p = point->transform().position();
            // Static solid colliders (walls, buildings; not bodies that move, such as a
            // character waiting on his first patrol point) around where it stands.
            for (engine::Collider* collider :
                 physics.OverlapSphere(p + engine::Vector3{0, 0.3f, 0}, 0.25f)) {
                if (collider->isTrigger || collider->attachedRigidbody()) continue;
                const engine::Transform* owner = &collider->gameObject().transform();
                bool own = false;
                for (const engine::Transform* up = owner; up && !own; up = up->parent()) {
                    own = &up->gameObject() == point;
                }
                if (own) continue;
                ADD_FAILURE() << where << " stands inside the solid "
                              << PathOf(collider->gameObject());
            }
            // The surface under it: the navmesh, or a road (flat, solid, not water) beside it.
            engine::RaycastHit below;
            if (!physics.Raycast(p + engine::Vector3{0, 0.5f, 0}, engine::vec3::down, below,
                                 3.0f)) {
                ADD_FAILURE() << where << " has nothing under it within 2.5 m";
                continue;
            }
            engine::Vector3 onMesh;
            const auto horizontal = [&](const engine::Vector3& q) {
                return std::hypot(q.x - below.point.x, q.z - below.point.z);
            };
            const bool walkable =
                navigation.SamplePosition(below.point, 0.75f, onMesh) && horizontal(onMesh) < 0.5f;
            const bool road = below.collider &&
                              below.collider->gameObject().layer != game::kWaterLayer &&
                              below.normal.y > 0.9f && !below.collider->attachedRigidbody() &&
                              navigation.SamplePosition(below.point, 3.0f, onMesh);
            if (!walkable && !road) {
                ADD_FAILURE() << where << " stands off the navmesh, on "
                              << (below.collider ? PathOf(below.collider->gameObject()) : "?");
            }
        }
    }
}

// The police walk the patrol points in child order: each must stand on the navigation mesh,
// clear of solid colliders, and the loop must reach across the whole city.
TEST_F(ContentCheckTest, PolicePatrolPointsStandOnTheMeshAndCoverTheCity) {
    Load("City");
    auto& navigation = runtime.Get<engine::Navigation>();
    StepFrames(1);
    ASSERT_TRUE(navigation.hasNavMesh());
    auto& physics = runtime.Get<engine::Physics>();
    const auto parents = Named("PoliceWayPoints1");
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents[0]->transform().parent(), nullptr)
        << "the police find it at the top of the scene";
    engine::Vector3 low(1e9f), high(-1e9f);
    for (engine::Transform* point : parents[0]->transform().children()) {
        SCOPED_TRACE(point->gameObject().name);
        const engine::Vector3 p = point->position();
        engine::Vector3 onMesh;
        ASSERT_TRUE(navigation.SamplePosition(p, 0.5f, onMesh));
        EXPECT_LT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(onMesh.x, onMesh.z)), 0.1f);
        for (engine::Collider* c : physics.OverlapSphere(p + engine::Vector3(0, 0.9f, 0), 0.4f)) {
            EXPECT_TRUE(c->isTrigger) << "inside " << c->gameObject().name;
        }
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    EXPECT_GT(high.x - low.x, 300.0f);
    EXPECT_GT(high.z - low.z, 300.0f);
}

}  // namespace
