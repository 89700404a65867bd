/*
 * Turns the JSON text of an animator controller into a filled AnimatorController, or into one
 * error line that says where the text is wrong. Parse decodes the text and hands the root to a
 * Parser, which fills the controller's parameters, clips and layers in that order, because later
 * parts refer to earlier ones by name. Those names become indices into the controller's vectors,
 * so the vectors only grow while reading. The first broken rule throws a ParseError that ends the
 * whole read, and Parse drops the half-filled controller. The Find methods and AnimatorHash serve
 * both the parser and callers holding a finished controller.
 */
#include "engine/animation/controller.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>

#include <zlib.h>
#include <nlohmann/json.hpp>
#include "engine/core/json_text.h"

namespace engine {

// CRC-32 over the raw bytes, so case matters and no terminator is counted. The upper half of the
// unsigned range turns negative: "123456789" gives 0xCBF43926, which comes back as -873187034. A
// negative hash is therefore an ordinary value, not an error mark.
int32_t AnimatorHash(std::string_view name) {
    // With a null buffer zlib returns the start value for a new checksum, which the next call then
    // continues.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

// Linear search that returns the position in parameters, the same number that conditions, blends
// and curves store. Reordering or erasing parameters after parsing would make those stored numbers
// point elsewhere.
int AnimatorController::FindParameter(int32_t hash) const {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].hash == hash) return static_cast<int>(i);
    }
    return -1;
}

int AnimatorController::FindLayer(std::string_view layerName) const {
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].name == layerName) return static_cast<int>(i);
    }
    return -1;
}

// Accepts either hash of a state: for "Run" in layer "Base", both the hash of "Run" and that of
// "Base.Run" find it. The first state that matches wins, and a layer index out of range gives -1
// just as an unknown state does.
int AnimatorController::FindState(int layer, int32_t hash) const {
    if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
    const auto& states = layers[static_cast<size_t>(layer)].states;
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].shortNameHash == hash || states[i].fullPathHash == hash)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

using Json = nlohmann::json;

// Thrown by Fail and caught in Parse. It does not derive from std::exception, so a handler for
// that type would not stop it.
struct ParseError {
    std::string path;
    std::string reason;
};

// The root's path is the empty string, which is shown as "/". Since this never returns, callers
// use what they have just checked without an else branch.
[[noreturn]] void Fail(const std::string& path, std::string reason) {
    throw ParseError{path.empty() ? "/" : path, std::move(reason)};
}

// Builds the slash-separated location used in error messages: At("/layers", 2) gives "/layers/2",
// and At("", "clips") gives "/clips".
std::string At(const std::string& path, std::string_view key) {
    return fmt::format("{}/{}", path, key);
}
std::string At(const std::string& path, size_t index) {
    return fmt::format("{}/{}", path, index);
}

// Refuses keys outside the allowed list, so a misspelt optional key is reported instead of quietly
// leaving its default in place. Missing keys are not noticed here; each caller checks the ones it
// needs. A new key in the format has to be added to the list at the matching call as well.
void ExpectObject(const Json& value, const std::string& path,
                  std::initializer_list<std::string_view> allowed) {
    if (!value.is_object()) Fail(path, "expected an object");
    for (const auto& [key, unused] : value.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            Fail(At(path, key), fmt::format("unknown key \"{}\"", key));
        }
    }
}

// Null means the key is absent. A key written with a JSON null still yields a pointer, so it goes
// on to the type checks and fails there. The pointer refers into the parsed document and is valid
// only while that document lives unchanged.
const Json* Member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing key is reported at the object's own path, while a wrong type or an empty string is
// reported at the path of the key.
std::string RequireString(const Json& object, std::string_view key, const std::string& path) {
    const Json* value = Member(object, key);
    if (!value) Fail(path, fmt::format("missing \"{}\"", key));
    if (!value->is_string() || value->get<std::string>().empty())
        Fail(At(path, key), "expected a non-empty string");
    return value->get<std::string>();
}

// Takes whole and fractional JSON numbers alike and narrows them to float. The signature matches
// what ReadKeys expects of its readValue argument, as does that of ReadVector.
float ReadNumber(const Json& value, const std::string& path) {
    if (!value.is_number()) Fail(path, "expected a number");
    return value.get<float>();
}

// The fallback applies only when the key is absent; a value of the wrong type fails rather than
// falling back.
float OptionalNumber(const Json& object, std::string_view key, const std::string& path,
                     float fallback) {
    const Json* value = Member(object, key);
    return value ? ReadNumber(*value, At(path, key)) : fallback;
}

bool OptionalBool(const Json& object, std::string_view key, const std::string& path,
                  bool fallback) {
    const Json* value = Member(object, key);
    if (!value) return fallback;
    if (!value->is_boolean()) Fail(At(path, key), "expected true or false");
    return value->get<bool>();
}

Vector3 ReadVector(const Json& value, const std::string& path) {
    if (!value.is_array() || value.size() != 3) Fail(path, "expected [x, y, z]");
    return {ReadNumber(value[0], At(path, size_t{0})), ReadNumber(value[1], At(path, size_t{1})),
            ReadNumber(value[2], At(path, size_t{2}))};
}

// Keys are [[time, value], ...] with times ascending inside [0, length].
template <class Value, class ReadValue>
std::vector<std::pair<float, Value>> ReadKeys(const Json& value, const std::string& path,
                                              float length, ReadValue readValue) {
    // An empty list is refused, so curves built from the result have at least one key.
    if (!value.is_array() || value.empty())
        Fail(path, "expected a non-empty array of [time, value] keys");
    std::vector<std::pair<float, Value>> keys;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string keyPath = At(path, i);
        const Json& key = value[i];
        if (!key.is_array() || key.size() != 2) Fail(keyPath, "expected [time, value]");
        const float time = ReadNumber(key[0], At(keyPath, size_t{0}));
        // The small slack lets a last key pass when rounding puts it just beyond the end: with
        // length 1, a time of 1.00005 is accepted and stored as it is, while 1.001 fails.
        if (time < 0.0f || time > length + 1e-4f) {
            Fail(At(keyPath, size_t{0}),
                 fmt::format("key time {} is outside the clip's length {}", time, length));
        }
        // Equal times pass, which allows a jump: [[0, 1], [0.5, 1], [0.5, 3]] holds two values at
        // 0.5, kept in the order they were written.
        if (!keys.empty() && time < keys.back().first)
            Fail(At(keyPath, size_t{0}), "key times must not decrease");
        keys.emplace_back(time, readValue(key[1], At(keyPath, size_t{1})));
    }
    return keys;
}

FloatCurve ReadFloatCurve(const Json& value, const std::string& path, float length) {
    FloatCurve curve;
    // A bare number is shorthand for a constant curve: 2 becomes the single key (0, 2).
    if (value.is_number()) {
        curve.keys.push_back({0.0f, value.get<float>()});
        return curve;
    }
    for (auto& [t, v] : ReadKeys<float>(value, path, length, ReadNumber))
        curve.keys.push_back({t, v});
    return curve;
}

VectorCurve ReadVectorCurve(const Json& value, const std::string& path, float length) {
    VectorCurve curve;
    // A constant vector and a list of three keys are both arrays of size 3, so the first element
    // decides. [0, 1, 0] starts with a number and is a constant; [[0, [0, 0, 0]], [1, [0, 1, 0]],
    // [2, [0, 0, 0]]] starts with an array and is read as keys.
    if (value.is_array() && value.size() == 3 && value[0].is_number()) {
        curve.keys.push_back({0.0f, ReadVector(value, path)});
        return curve;
    }
    for (auto& [t, v] : ReadKeys<Vector3>(value, path, length, ReadVector))
        curve.keys.push_back({t, v});
    return curve;
}

// Each key holds three angles that Euler turns into the stored rotation value. There is no
// shorthand for a constant here: even a fixed rotation is written as a key list, such as [[0, [0,
// 90, 0]]].
RotationCurve ReadRotationCurve(const Json& value, const std::string& path, float length) {
    RotationCurve curve;
    for (auto& [t, v] : ReadKeys<Vector3>(value, path, length, ReadVector))
        curve.keys.push_back({t, Euler(v)});
    // Neighbouring keys on the same hemisphere, so that blending takes the short way.
    for (size_t i = 1; i < curve.keys.size(); ++i) {
        // A quaternion and its negative are the same rotation, so the flip changes only the path
        // between keys, not the pose at a key. The loop must run forwards, because each key is
        // compared with a predecessor whose sign is already settled: if key 1 is flipped, key 2 is
        // measured against the flipped one.
        if (glm::dot(curve.keys[i - 1].value, curve.keys[i].value) < 0.0f)
            curve.keys[i].value = -curve.keys[i].value;
    }
    return curve;
}

// One pass over the document that writes straight into the controller it was given. Objects are
// built in locals and appended once they are complete, so a lookup by name finds only what was
// read before.
class Parser {
public:
    Parser(AnimatorController& controller) : c_(controller) {}

    // Parameters come first, since curves in clips look them up and may add more. Layers come
    // last, since their motions need the clips and their conditions and blends need the full set
    // of parameters, including those added by curves. Only "layers" is required.
    void Run(const Json& root) {
        ExpectObject(root, "", {"parameters", "clips", "layers"});
        if (const Json* parameters = Member(root, "parameters"))
            ReadParameters(*parameters, "/parameters");
        if (const Json* clips = Member(root, "clips")) ReadClips(*clips, "/clips");
        const Json* layers = Member(root, "layers");
        if (!layers) Fail("", "missing \"layers\"");
        if (!layers->is_array() || layers->empty())
            Fail("/layers", "expected a non-empty array of layers");
        for (size_t i = 0; i < layers->size(); ++i) ReadLayer((*layers)[i], At("/layers", i));
    }

private:
    void ReadParameters(const Json& list, const std::string& path) {
        if (!list.is_array()) Fail(path, "expected an array of parameters");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string p = At(path, i);
            const Json& entry = list[i];
            ExpectObject(entry, p, {"name", "type", "default"});
            AnimatorParameter parameter;
            parameter.name = RequireString(entry, "name", p);
            parameter.hash = AnimatorHash(parameter.name);
            // Duplicates are judged by hash, because every later lookup goes by hash. This keeps
            // the hashes in the list unique.
            if (c_.FindParameter(parameter.hash) >= 0)
                Fail(At(p, "name"), fmt::format("duplicate parameter \"{}\"", parameter.name));
            const std::string type = RequireString(entry, "type", p);
            // Without a "default" key, the parameter keeps the initial values of
            // AnimatorParameter. With one, the declared type decides which of the three default
            // fields is written.
            const Json* fallback = Member(entry, "default");
            if (type == "float") {
                parameter.type = AnimatorParameterType::Float;
                if (fallback) parameter.defaultFloat = ReadNumber(*fallback, At(p, "default"));
            } else if (type == "int") {
                parameter.type = AnimatorParameterType::Int;
                if (fallback) {
                    // Tests how the number is held, not its value, so one held as floating point
                    // is refused even when it is whole.
                    if (!fallback->is_number_integer())
                        Fail(At(p, "default"), "expected an integer");
                    parameter.defaultInt = fallback->get<int>();
                }
            } else if (type == "bool" || type == "trigger") {
                // A trigger shares the bool default field; only the type tells the two apart.
                parameter.type =
                    type == "bool" ? AnimatorParameterType::Bool : AnimatorParameterType::Trigger;
                if (fallback) {
                    if (!fallback->is_boolean()) Fail(At(p, "default"), "expected true or false");
                    parameter.defaultBool = fallback->get<bool>();
                }
            } else {
                Fail(At(p, "type"),
                     fmt::format("unknown parameter type \"{}\" (float, int, bool or trigger)",
                                 type));
            }
            c_.parameters.push_back(std::move(parameter));
        }
    }

    // Returns the bone's place in the controller-wide list, adding the name on first sight, so
    // tracks of different clips that name the same bone share one index. Names are never removed
    // or moved, which keeps indices already stored in earlier clips correct.
    int BoneIndex(const std::string& bone) {
        auto it = std::find(c_.boneNames.begin(), c_.boneNames.end(), bone);
        if (it != c_.boneNames.end()) return static_cast<int>(it - c_.boneNames.begin());
        c_.boneNames.push_back(bone);
        return static_cast<int>(c_.boneNames.size() - 1);
    }

    // Sees only clips that are finished, because ReadClip appends at its very end. A clip can
    // therefore neither be its own base nor use one listed after it.
    int FindClip(std::string_view clipName) const {
        for (size_t i = 0; i < c_.clips.size(); ++i) {
            if (c_.clips[i].name == clipName) return static_cast<int>(i);
        }
        return -1;
    }

    void ReadClips(const Json& list, const std::string& path) {
        if (!list.is_array()) Fail(path, "expected an array of clips");
        for (size_t i = 0; i < list.size(); ++i) ReadClip(list[i], At(path, i));
    }

    // Reads the general settings first and then the tracks, since the key times of every curve are
    // checked against the clip's length. Anything the entry does not list keeps the value of the
    // base clip, or the initial value of AnimationClip when there is no base.
    void ReadClip(const Json& entry, const std::string& p) {
        ExpectObject(
            entry, p,
            {"name", "base", "length", "loop", "rootMotion", "bones", "curves", "properties"});
        AnimationClip clip;
        const std::string name = RequireString(entry, "name", p);
        if (FindClip(name) >= 0) Fail(At(p, "name"), fmt::format("duplicate clip \"{}\"", name));
        // A clip may start as a copy of an earlier one and change what it lists.
        if (Member(entry, "base")) {
            const std::string base = RequireString(entry, "base", p);
            const int baseIndex = FindClip(base);
            if (baseIndex < 0) Fail(At(p, "base"), fmt::format("no earlier clip \"{}\"", base));
            // Copies everything, including the name, so this has to come before the name and the
            // other settings are assigned.
            clip = c_.clips[static_cast<size_t>(baseIndex)];
        }
        clip.name = name;
        clip.length = OptionalNumber(entry, "length", p, clip.length);
        // Written as a negated comparison so that NaN would fail as well as zero and negative
        // lengths.
        if (!(clip.length > 0.0f)) Fail(At(p, "length"), "the length must be above 0");
        clip.loop = OptionalBool(entry, "loop", p, clip.loop);

        // The two root curves are replaced one by one: an entry that lists only "turnRate" keeps
        // the velocity of its base.
        if (const Json* root = Member(entry, "rootMotion")) {
            const std::string rp = At(p, "rootMotion");
            ExpectObject(*root, rp, {"velocity", "turnRate"});
            if (const Json* v = Member(*root, "velocity"))
                clip.rootVelocity = ReadVectorCurve(*v, At(rp, "velocity"), clip.length);
            if (const Json* t = Member(*root, "turnRate"))
                clip.rootTurnRate = ReadFloatCurve(*t, At(rp, "turnRate"), clip.length);
        }
        if (const Json* bones = Member(entry, "bones")) {
            const std::string bp = At(p, "bones");
            if (!bones->is_object()) Fail(bp, "expected an object of bone tracks by bone name");
            // The JSON type stores object members sorted by key, so new bones get their indices in
            // that order and not in the order of the text: "Spine" written before "Hips" is still
            // handled after it.
            for (const auto& [boneName, track] : bones->items()) {
                const std::string tp = At(bp, boneName);
                if (boneName.empty()) Fail(tp, "a bone name must not be empty");
                ExpectObject(track, tp, {"rotation", "position"});
                // Starts from an empty track, not from the base's. A listed bone replaces the
                // inherited track as a whole, so giving only "rotation" does not keep the base's
                // position curve for that bone.
                BoneTrack parsed;
                parsed.bone = BoneIndex(boneName);
                if (const Json* r = Member(track, "rotation"))
                    parsed.rotation = ReadRotationCurve(*r, At(tp, "rotation"), clip.length);
                if (const Json* q = Member(track, "position"))
                    parsed.position = ReadVectorCurve(*q, At(tp, "position"), clip.length);
                auto same = std::find_if(clip.bones.begin(), clip.bones.end(),
                                         [&](const BoneTrack& b) { return b.bone == parsed.bone; });
                if (same != clip.bones.end()) {
                    *same = std::move(parsed);
                } else {
                    clip.bones.push_back(std::move(parsed));
                }
            }
        }
        if (const Json* curves = Member(entry, "curves")) {
            const std::string cp = At(p, "curves");
            if (!curves->is_object())
                Fail(cp, "expected an object of float curves by parameter name");
            for (const auto& [parameterName, keys] : curves->items()) {
                const std::string kp = At(cp, parameterName);
                ParameterCurve curve;
                // This may append to the controller's parameters, so it returns an index, which
                // stays valid when the vector grows.
                curve.parameter = CurveParameter(parameterName, kp);
                curve.curve = ReadFloatCurve(keys, kp, clip.length);
                // A curve for a parameter that the base already drives takes the inherited curve's
                // place, which leaves one curve per parameter in the clip.
                auto same = std::find_if(
                    clip.parameterCurves.begin(), clip.parameterCurves.end(),
                    [&](const ParameterCurve& pc) { return pc.parameter == curve.parameter; });
                if (same != clip.parameterCurves.end()) {
                    *same = std::move(curve);
                } else {
                    clip.parameterCurves.push_back(std::move(curve));
                }
            }
        }
        if (const Json* properties = Member(entry, "properties")) {
            const std::string pp = At(p, "properties");
            if (!properties->is_array()) Fail(pp, "expected an array of property curves");
            for (size_t i = 0; i < properties->size(); ++i) {
                const std::string ep = At(pp, i);
                const Json& item = (*properties)[i];
                ExpectObject(item, ep, {"path", "component", "field", "axis", "keys"});
                AnimatedProperty property;
                // The path is optional and may be an empty string, unlike the component and field,
                // which RequireString insists on.
                if (const Json* objectPath = Member(item, "path")) {
                    if (!objectPath->is_string()) Fail(At(ep, "path"), "expected a string");
                    property.path = objectPath->get<std::string>();
                }
                property.component = RequireString(item, "component", ep);
                property.field = RequireString(item, "field", ep);
                if (Member(item, "axis")) {
                    const std::string axis = RequireString(item, "axis", ep);
                    if (axis != "x" && axis != "y" && axis != "z")
                        Fail(At(ep, "axis"), "expected \"x\", \"y\" or \"z\"");
                    // The check above leaves only one-letter strings, so the subtraction maps "x"
                    // to 0, "y" to 1 and "z" to 2.
                    property.axis = axis[0] - 'x';
                }
                if (property.component == "Transform") {
                    if (property.field != "localPosition" && property.field != "localEulerAngles" &&
                        property.field != "localScale") {
                        Fail(At(ep, "field"),
                             "a Transform curve animates localPosition, localEulerAngles or "
                             "localScale");
                    }
                    // An axis that was not listed keeps its initial value, and a negative one is
                    // taken to mean not given. Components other than Transform may leave it out.
                    if (property.axis < 0) Fail(ep, "missing \"axis\" for a Transform curve");
                }
                const Json* keys = Member(item, "keys");
                if (!keys) Fail(ep, "missing \"keys\"");
                PropertyCurve curve;
                // The clip stores an index into the controller's shared property list, so clips
                // that animate the same property refer to one entry.
                curve.property = PropertyIndex(property);
                curve.curve = ReadFloatCurve(*keys, At(ep, "keys"), clip.length);
                clip.propertyCurves.push_back(std::move(curve));
            }
        }
        c_.clips.push_back(std::move(clip));
    }

    // Finds the float parameter a curve drives, or creates it. Because clips are read before
    // layers, a parameter created here can be used by blends and conditions just like a declared
    // one.
    int CurveParameter(const std::string& parameterName, const std::string& path) {
        int index = c_.FindParameter(AnimatorHash(parameterName));
        if (index < 0) {
            // A curve of a name the parameters do not list brings its own float parameter.
            AnimatorParameter parameter;
            parameter.name = parameterName;
            parameter.hash = AnimatorHash(parameterName);
            // The new entry keeps the initial type of AnimatorParameter and still goes through the
            // type check below, so creating parameters this way depends on that initial type being
            // Float.
            c_.parameters.push_back(std::move(parameter));
            index = static_cast<int>(c_.parameters.size() - 1);
        }
        // Taken only after the possible push_back, which could move the elements and leave an
        // earlier reference dangling.
        AnimatorParameter& parameter = c_.parameters[static_cast<size_t>(index)];
        if (parameter.type != AnimatorParameterType::Float) {
            Fail(path, fmt::format("a curve can only drive a float parameter; \"{}\" is not one",
                                   parameterName));
        }
        parameter.drivenByCurve = true;
        return index;
    }

    // Finds an equal property or appends this one. All four fields must match, so the x and y axes
    // of one localPosition are two separate entries.
    int PropertyIndex(const AnimatedProperty& property) {
        for (size_t i = 0; i < c_.properties.size(); ++i) {
            const AnimatedProperty& p = c_.properties[i];
            if (p.path == property.path && p.component == property.component &&
                p.field == property.field && p.axis == property.axis) {
                return static_cast<int>(i);
            }
        }
        c_.properties.push_back(property);
        return static_cast<int>(c_.properties.size() - 1);
    }

    // Reads a clip name or a blend, recursing for nested blends, and returns the index of the node
    // it adds. Children are appended before their parent: with an empty list, a blend of "Walk"
    // and "Run" stores them at 0 and 1 and itself at 2. The leaves counter is passed down the
    // whole tree and counts each clip reference, so a clip used twice counts twice.
    int ReadMotion(const Json& value, const std::string& path, size_t& leaves) {
        MotionNode node;
        if (value.is_string()) {
            const std::string clipName = value.get<std::string>();
            node.clip = FindClip(clipName);
            if (node.clip < 0) Fail(path, fmt::format("unknown clip \"{}\"", clipName));
            ++leaves;
        } else {
            ExpectObject(value, path, {"blend", "motions"});
            const std::string parameterName = RequireString(value, "blend", path);
            node.blendParameter = c_.FindParameter(AnimatorHash(parameterName));
            if (node.blendParameter < 0)
                Fail(At(path, "blend"), fmt::format("unknown parameter \"{}\"", parameterName));
            const auto type = c_.parameters[static_cast<size_t>(node.blendParameter)].type;
            // Int parameters are allowed as well as float ones, though the thresholds are always
            // read as floats.
            if (type != AnimatorParameterType::Float && type != AnimatorParameterType::Int) {
                Fail(At(path, "blend"),
                     fmt::format("a blend needs a float or int parameter; \"{}\" is neither",
                                 parameterName));
            }
            const Json* motions = Member(value, "motions");
            const std::string mp = At(path, "motions");
            if (!motions || !motions->is_array() || motions->empty())
                Fail(mp, "expected a non-empty array of motions");
            for (size_t i = 0; i < motions->size(); ++i) {
                const std::string cp = At(mp, i);
                const Json& child = (*motions)[i];
                ExpectObject(child, cp, {"threshold", "motion"});
                const Json* threshold = Member(child, "threshold");
                if (!threshold) Fail(cp, "missing \"threshold\"");
                const float t = ReadNumber(*threshold, At(cp, "threshold"));
                // Thresholds must rise strictly: 0, 0.5, 1 passes, while 0, 0.5, 0.5 fails at the
                // third. The children therefore end up sorted with no two at the same point.
                if (!node.children.empty() && t <= node.children.back().threshold) {
                    Fail(At(cp, "threshold"), "thresholds must rise from one motion to the next");
                }
                const Json* motion = Member(child, "motion");
                if (!motion) Fail(cp, "missing \"motion\"");
                // The recursion may grow the controller's motion list, which is harmless because
                // the node is still a local and the child is held by index.
                node.children.push_back({t, ReadMotion(*motion, At(cp, "motion"), leaves)});
            }
        }
        c_.motions.push_back(std::move(node));
        return static_cast<int>(c_.motions.size() - 1);
    }

    // States are read before the default state and the transitions, since both refer to states by
    // name, and so a transition may lead to any state of its layer wherever it is listed. Names
    // are looked up only within this layer, so transitions cannot cross layers.
    void ReadLayer(const Json& entry, const std::string& p) {
        ExpectObject(entry, p,
                     {"name", "weight", "ikPass", "defaultState", "states", "transitions"});
        AnimatorLayer layer;
        layer.name = RequireString(entry, "name", p);
        if (c_.FindLayer(layer.name) >= 0)
            Fail(At(p, "name"), fmt::format("duplicate layer \"{}\"", layer.name));
        layer.weight = OptionalNumber(entry, "weight", p, 1.0f);
        if (layer.weight < 0.0f || layer.weight > 1.0f)
            Fail(At(p, "weight"), "a layer weight lies in [0, 1]");
        layer.ikPass = OptionalBool(entry, "ikPass", p, false);

        const Json* states = Member(entry, "states");
        const std::string sp = At(p, "states");
        if (!states || !states->is_array() || states->empty())
            Fail(sp, "expected a non-empty array of states");
        for (size_t i = 0; i < states->size(); ++i) {
            const std::string statePath = At(sp, i);
            const Json& item = (*states)[i];
            ExpectObject(item, statePath, {"name", "motion", "speed"});
            AnimatorState state;
            state.name = RequireString(item, "name", statePath);
            for (const AnimatorState& other : layer.states) {
                if (other.name == state.name)
                    Fail(At(statePath, "name"), fmt::format("duplicate state \"{}\"", state.name));
            }
            state.shortNameHash = AnimatorHash(state.name);
            // The full path is the layer name, a dot and the state name, as in "Base.Run". It
            // tells apart states that have the same name in different layers.
            state.fullPathHash = AnimatorHash(layer.name + "." + state.name);
            // No range is enforced, so zero and negative speeds are accepted.
            state.speed = OptionalNumber(item, "speed", statePath, 1.0f);
            if (const Json* motion = Member(item, "motion")) {
                size_t leaves = 0;
                state.motion = ReadMotion(*motion, At(statePath, "motion"), leaves);
                // Keeps the largest count over all states of all layers: states with 1, 3 and 2
                // clip references leave 3. A state without a motion does not take part.
                c_.maxClipsPerState = std::max(c_.maxClipsPerState, leaves);
            }
            layer.states.push_back(std::move(state));
        }
        auto findState = [&](const std::string& stateName) {
            for (size_t i = 0; i < layer.states.size(); ++i) {
                if (layer.states[i].name == stateName) return static_cast<int>(i);
            }
            return -1;
        };
        // When the key is absent, the layer keeps the initial defaultState of AnimatorLayer.
        if (Member(entry, "defaultState")) {
            const std::string defaultName = RequireString(entry, "defaultState", p);
            layer.defaultState = findState(defaultName);
            if (layer.defaultState < 0)
                Fail(At(p, "defaultState"),
                     fmt::format("no state \"{}\" in this layer", defaultName));
        }

        if (const Json* transitions = Member(entry, "transitions")) {
            const std::string tp = At(p, "transitions");
            if (!transitions->is_array()) Fail(tp, "expected an array of transitions");
            for (size_t i = 0; i < transitions->size(); ++i) {
                const std::string transitionPath = At(tp, i);
                const Json& item = (*transitions)[i];
                ExpectObject(
                    item, transitionPath,
                    {"from", "to", "conditions", "exitTime", "duration", "canTransitionToSelf"});
                AnimatorTransition transition;
                const std::string from = RequireString(item, "from", transitionPath);
                // The word "any" is tested before state names are looked up and leaves from at its
                // initial value. Further down, a negative from is what marks a transition as
                // leaving any state.
                if (from != "any") {
                    transition.from = findState(from);
                    if (transition.from < 0)
                        Fail(At(transitionPath, "from"),
                             fmt::format("no state \"{}\" in this layer", from));
                }
                const std::string to = RequireString(item, "to", transitionPath);
                transition.to = findState(to);
                if (transition.to < 0)
                    Fail(At(transitionPath, "to"),
                         fmt::format("no state \"{}\" in this layer", to));
                if (const Json* exitTime = Member(item, "exitTime")) {
                    // A flag of its own is needed because 0 is a legal exit time and cannot stand
                    // for none. There is no upper bound, so 2.5 is accepted.
                    transition.hasExitTime = true;
                    transition.exitTime = ReadNumber(*exitTime, At(transitionPath, "exitTime"));
                    if (transition.exitTime < 0.0f)
                        Fail(At(transitionPath, "exitTime"), "an exit time is not negative");
                }
                transition.duration = OptionalNumber(item, "duration", transitionPath, 0.25f);
                if (transition.duration < 0.0f)
                    Fail(At(transitionPath, "duration"), "a duration is not negative");
                transition.canTransitionToSelf =
                    OptionalBool(item, "canTransitionToSelf", transitionPath, false);
                if (const Json* conditions = Member(item, "conditions")) {
                    ReadConditions(*conditions, At(transitionPath, "conditions"), transition);
                }
                // An empty conditions array counts as having none. Without this rule, a transition
                // could be stored with nothing that says when to take it.
                if (transition.conditions.empty() && !transition.hasExitTime) {
                    Fail(transitionPath, "a transition needs conditions or an exit time");
                }
                // Taken before the append at the end of the loop, so it is the position the
                // transition is about to get. Both kinds of list keep the written order: for any
                // to Hit, Idle to Run, any to Die, the any-state list holds 0 and 2 and Idle holds
                // 1.
                const int index = static_cast<int>(layer.transitions.size());
                if (transition.from < 0) {
                    layer.anyStateTransitions.push_back(index);
                } else {
                    layer.states[static_cast<size_t>(transition.from)].transitions.push_back(index);
                }
                layer.transitions.push_back(std::move(transition));
            }
        }
        c_.layers.push_back(std::move(layer));
    }

    // Appends the conditions to the transition in written order. Each mode is checked against the
    // parameter's type here, so a stored condition has a mode that suits its parameter.
    void ReadConditions(const Json& list, const std::string& path, AnimatorTransition& transition) {
        if (!list.is_array()) Fail(path, "expected an array of conditions");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string cp = At(path, i);
            const Json& item = list[i];
            ExpectObject(item, cp, {"parameter", "mode", "threshold"});
            AnimatorCondition condition;
            const std::string parameterName = RequireString(item, "parameter", cp);
            condition.parameter = c_.FindParameter(AnimatorHash(parameterName));
            if (condition.parameter < 0)
                Fail(At(cp, "parameter"), fmt::format("unknown parameter \"{}\"", parameterName));
            const auto type = c_.parameters[static_cast<size_t>(condition.parameter)].type;
            const bool numeric =
                type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
            const bool flag =
                type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
            const std::string mode = RequireString(item, "mode", cp);
            bool fits = false;
            if (mode == "if" || mode == "trigger") {
                condition.mode = ConditionMode::If;
                // Both "if" and "trigger" are stored as ConditionMode::If. They differ only in
                // this check: "if" takes a bool or a trigger, while "trigger" insists on a
                // trigger.
                fits = mode == "if" ? flag : type == AnimatorParameterType::Trigger;
            } else if (mode == "ifNot") {
                condition.mode = ConditionMode::IfNot;
                fits = type == AnimatorParameterType::Bool;
            } else if (mode == "greater" || mode == "less") {
                condition.mode = mode == "greater" ? ConditionMode::Greater : ConditionMode::Less;
                fits = numeric;
            } else if (mode == "equals" || mode == "notEqual") {
                condition.mode = mode == "equals" ? ConditionMode::Equals : ConditionMode::NotEqual;
                // Equality is limited to int parameters; float ones can only be compared with
                // "greater" and "less".
                fits = type == AnimatorParameterType::Int;
            } else {
                Fail(
                    At(cp, "mode"),
                    fmt::format(
                        "unknown mode \"{}\" (if, ifNot, trigger, greater, less, equals, notEqual)",
                        mode));
            }
            if (!fits)
                Fail(At(cp, "mode"), fmt::format("mode \"{}\" does not apply to parameter \"{}\"",
                                                 mode, parameterName));
            // Only the four comparing modes read a threshold. One given with "if", "ifNot" or
            // "trigger" passes the key check and is ignored.
            if (condition.mode == ConditionMode::Greater || condition.mode == ConditionMode::Less ||
                condition.mode == ConditionMode::Equals ||
                condition.mode == ConditionMode::NotEqual) {
                const Json* threshold = Member(item, "threshold");
                if (!threshold)
                    Fail(cp, fmt::format("missing \"threshold\" for mode \"{}\"", mode));
                condition.threshold = ReadNumber(*threshold, At(cp, "threshold"));
                // An int parameter may be compared with a fraction by "greater" or "less", where
                // 2.5 separates 2 from 3. With "equals" or "notEqual" the threshold has to be an
                // integer.
                if (type == AnimatorParameterType::Int && !threshold->is_number_integer() &&
                    (condition.mode == ConditionMode::Equals ||
                     condition.mode == ConditionMode::NotEqual)) {
                    Fail(At(cp, "threshold"), "expected an integer");
                }
            }
            transition.conditions.push_back(condition);
        }
    }

    // A reference, not an owner: the controller has to outlive the parser. Parse ensures this by
    // using a temporary Parser while it holds the controller itself.
    AnimatorController& c_;
};

}  // namespace

// Gives either a controller or an error text, never both. An error has the form source, place,
// reason, for example "hero.json: /layers/0/weight: a layer weight lies in [0, 1]". The name and
// source are stored as given and play no part in the parsing.
AnimatorController::ParseResult AnimatorController::Parse(std::string_view text,
                                                          std::string_view source,
                                                          std::string_view name) {
    ParseResult result;
    Json root;
    if (JsonTextError error; !ParseJsonText(text, root, error)) {
        result.error = fmt::format("{}: {}: {}", source, error.where, error.reason);
        return result;
    }
    auto controller = std::make_shared<AnimatorController>();
    controller->name = name;
    controller->sourcePath = source;
    try {
        Parser(*controller).Run(root);
    } catch (const ParseError& e) {
        result.error = fmt::format("{}: {}: {}", source, e.path, e.reason);
        return result;
    } catch (const Json::exception& e) {
        // Catches what the JSON library itself throws during the read. Such an exception carries
        // no path of ours, so the root is given as the place.
        result.error = fmt::format("{}: /: {}", source, e.what());
        return result;
    }
    // Reached only after the whole document was read, so callers never receive a partly filled
    // controller.
    result.controller = std::move(controller);
    return result;
}

}  // namespace engine
