// The world pose each transform keeps: held against a pose composed afresh from the local
// poses, after the changes that must make it stale (a local pose, an ancestor's, a new parent).

#include <glm/gtc/matrix_transform.hpp>

#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

class TransformTest : public testing::RuntimeFixture {
protected:
    GameObject& Child(GameObject& parent, const Vector3& position, const Vector3& degrees,
                      const Vector3& scale) {
        GameObject& object = Object();
        object.transform().SetParent(&parent.transform(), false);
        object.transform().SetLocalPosition(position);
        object.transform().SetLocalEulerAngles(degrees);
        object.transform().SetLocalScale(scale);
        return object;
    }
};

// The world matrix built from the local poses alone, from the root down.
glm::mat4 Composed(const Transform& t) {
    const glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition()) *
                            glm::mat4_cast(t.localRotation()) *
                            glm::scale(glm::mat4(1.0f), t.localScale());
    return t.parent() ? Composed(*t.parent()) * local : local;
}

Vector3 Apply(const glm::mat4& m, const Vector3& p) {
    return Vector3(m * glm::vec4(p, 1.0f));
}

void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    const float tolerance = 2e-5f * std::max(1.0f, glm::length(expected));
    EXPECT_LT(glm::length(actual - expected), tolerance)
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") against ("
        << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Every world getter of `t` against the composed reference.
void ExpectMatchesComposed(const Transform& t) {
    const glm::mat4 reference = Composed(t);
    const Vector3 local(0.3f, -1.2f, 2.5f);
    ExpectNear(t.position(), Apply(reference, vec3::zero), "position");
    ExpectNear(t.TransformPoint(local), Apply(reference, local), "TransformPoint");
    ExpectNear(t.InverseTransformPoint(Apply(reference, local)), local, "InverseTransformPoint");
    const glm::mat4 matrix = t.localToWorldMatrix();
    for (int column = 0; column < 4; ++column)
        ExpectNear(Vector3(matrix[column]), Vector3(reference[column]), "localToWorldMatrix");
}

TEST_F(TransformTest, WorldPoseMatchesTheComposedPoseWhateverTheScaleUnderRotation) {
    struct Case {
        const char* name;
        Vector3 rootScale;
        Vector3 childDegrees;
        Vector3 childScale;
    };
    const Case cases[] = {
        {"uniform scale", {2, 2, 2}, {10, 40, -25}, {0.5f, 0.5f, 0.5f}},
        {"uneven scale, child not rotated", {1, 3, 0.5f}, {0, 0, 0}, {2, 1, 1}},
        {"uneven scale under a rotation", {1, 3, 0.5f}, {30, 45, 60}, {1, 2, 0.25f}},
        {"mirrored", {-1, 1, 1}, {0, 90, 0}, {1, 1, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& root = Object();
        root.transform().SetLocalPosition({4, 1, -7});
        root.transform().SetLocalEulerAngles({0, 30, 0});
        root.transform().SetLocalScale(c.rootScale);
        GameObject& child = Child(root, {1, 2, 3}, c.childDegrees, c.childScale);
        GameObject& grandchild = Child(child, {-0.5f, 0.7f, 0.2f}, {5, -20, 15}, {1, 1.5f, 1});
        for (const GameObject* object : {&root, &child, &grandchild})
            ExpectMatchesComposed(object->transform());
        // Rotation and lossy scale compose link by link, as they always have.
        EXPECT_EQ(grandchild.transform().rotation(), root.transform().localRotation() *
                                                         child.transform().localRotation() *
                                                         grandchild.transform().localRotation());
        EXPECT_EQ(grandchild.transform().lossyScale(),
                  c.rootScale * c.childScale * Vector3(1, 1.5f, 1));
        // Setting a world position under that hierarchy lands there.
        grandchild.transform().SetPosition({10, 20, 30});
        ExpectNear(grandchild.transform().position(), {10, 20, 30}, "SetPosition");
    }
}

TEST_F(TransformTest, AChangeAboveMakesEveryDescendantsWorldPoseStale) {
    GameObject& root = Object();
    GameObject& child = Child(root, {0, 1, 0}, {0, 0, 0}, vec3::one);
    GameObject& grandchild = Child(child, {0, 0, 2}, {0, 90, 0}, vec3::one);
    GameObject& other = Object();
    ExpectNear(grandchild.transform().position(), {0, 1, 2}, "before");
    const uint64_t otherVersion = other.transform().worldPoseVersion();
    const uint64_t grandchildVersion = grandchild.transform().worldPoseVersion();

    // The root moved after the descendants were read; then the middle one, read in between.
    root.transform().SetPosition({10, 0, 0});
    ExpectNear(grandchild.transform().position(), {10, 1, 2}, "root moved");
    EXPECT_NE(grandchild.transform().worldPoseVersion(), grandchildVersion);
    child.transform().SetLocalRotation(Euler(0, 90, 0));
    ExpectNear(child.transform().position(), {10, 1, 0}, "child turned");
    ExpectNear(grandchild.transform().position(), {12, 1, 0}, "grandchild of the turned child");
    ExpectMatchesComposed(grandchild.transform());

    // A descendant changed first, then an ancestor, with nothing read between: both count.
    grandchild.transform().SetLocalPosition({0, 0, 3});
    root.transform().SetLocalScale({2, 2, 2});
    ExpectMatchesComposed(grandchild.transform());
    ExpectMatchesComposed(child.transform());

    // A pose set to what it already is changes nothing below; an unrelated transform keeps
    // its version throughout.
    const uint64_t before = grandchild.transform().worldPoseVersion();
    child.transform().SetLocalPose(child.transform().localRotation(),
                                   child.transform().localPosition());
    EXPECT_EQ(grandchild.transform().worldPoseVersion(), before);
    EXPECT_EQ(other.transform().worldPoseVersion(), otherVersion);
}

TEST_F(TransformTest, ReparentingRecomposesTheSubtreeFromTheNewParent) {
    GameObject& first = Object();
    first.transform().SetPosition({5, 0, 0});
    GameObject& second = Object();
    second.transform().SetPosition({0, 0, -5});
    second.transform().SetRotation(Euler(0, 90, 0));
    second.transform().SetLocalScale({1, 2, 3});
    GameObject& child = Child(first, {1, 0, 0}, {0, 0, 0}, vec3::one);
    GameObject& grandchild = Child(child, {0, 1, 0}, {0, 0, 0}, vec3::one);
    ExpectNear(grandchild.transform().position(), {6, 1, 0}, "under the first");
    const uint64_t parenting = grandchild.transform().parentingVersion();

    // Kept where it stands, then kept local: read after each, and after the new parent moves.
    child.transform().SetParent(&second.transform(), true);
    ExpectNear(grandchild.transform().position(), {6, 1, 0}, "world pose kept");
    EXPECT_NE(grandchild.transform().parentingVersion(), parenting);
    second.transform().SetPosition({0, 0, 0});
    ExpectNear(grandchild.transform().position(), {6, 1, 5}, "new parent moved");
    ExpectMatchesComposed(grandchild.transform());
    child.transform().SetParent(&first.transform(), false);
    ExpectMatchesComposed(grandchild.transform());
    child.transform().SetParent(nullptr, false);
    ExpectMatchesComposed(grandchild.transform());
    first.transform().SetPosition({100, 0, 0});  // no longer its parent
    ExpectMatchesComposed(grandchild.transform());
}

TEST_F(TransformTest, InactiveObjectsAndFlatScalesKeepTheirWorldPose) {
    GameObject& root = Object();
    GameObject& child = Child(root, {1, 2, 3}, {0, 45, 0}, vec3::one);
    root.SetActive(false);
    root.transform().SetPosition({0, 10, 0});
    EXPECT_FALSE(child.activeInHierarchy());
    ExpectMatchesComposed(child.transform());
    root.SetActive(true);
    ExpectMatchesComposed(child.transform());

    // A scale of zero along an axis flattens the world; going back, that axis gives 0.
    root.transform().SetLocalScale({1, 0, 1});
    ExpectNear(child.transform().position(), {1, 10, 3}, "flattened");
    const Vector3 back = root.transform().InverseTransformPoint({1, 7, 3});
    ExpectNear(back, {1, 0, 3}, "flat axis");
    // Uneven under the rotation and flat: undone link by link, the parent's flat axis gives 0
    // (its 2 m of height below the child are lost), and nothing turns infinite.
    child.transform().SetLocalScale({1, 1, 2});
    const Vector3 local = child.transform().InverseTransformPoint(child.transform().position());
    ExpectNear(local, {0, -2, 0}, "flat and uneven");
}

}  // namespace
}  // namespace engine
