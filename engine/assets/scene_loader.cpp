// Scene and template files: read into object descriptions, expanded (templates and their
// overrides), checked in full (values, references, each type's checks), and only then built.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/content_file.h"
#include "engine/assets/layers.h"
#include "engine/assets/value_codec.h"
#include "engine/core/content_location.h"
#include "engine/core/runtime.h"

namespace engine {

using nlohmann::json;
using namespace assets_detail;

namespace assets_detail {

// One OBJECT of a file, as written.
struct FieldSpec {
    const FieldInfo* info = nullptr;
    // Points into the file's parsed JSON, so that Doc must stay alive and unchanged until the
    // value has been parsed.
    const json* value = nullptr;
    std::string path;
};

// One entry of a "components" array. The type is already looked up, while the field values stay
// unparsed.
struct ComponentSpec {
    const ComponentType* type = nullptr;
    // Empty when the file does not mention it, so an override can leave the template's setting
    // alone.
    std::optional<bool> enabled;
    std::vector<FieldSpec> fields;
    std::string path;
};

// The optional members tell "not written" from "written with the default value". Expand copies
// only what was written, so an object that uses a template keeps the rest of the template's
// settings.
struct ObjectSpec {
    const Doc* doc = nullptr;
    std::string path;
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> tag;
    std::optional<int> layer;
    std::optional<bool> active;
    std::optional<Vector3> position;
    std::optional<Vector3> rotation;
    std::optional<Vector3> scale;
    std::string templateName;
    std::vector<ComponentSpec> components;
    std::vector<ObjectSpec> children;
};

// An object to build, with its template expanded and its overrides applied.
struct FieldEntry {
    const FieldInfo* info = nullptr;
    // The unparsed JSON. Check clears it once `value` holds the parsed result.
    const json* source = nullptr;
    const Doc* doc = nullptr;
    std::string path;
    // Index into Plan::scopes of the ids that this value's references are looked up in. It belongs
    // to the place where the value was written, which may differ from that of the object it is set
    // on.
    int scope = 0;
    Value value;
};

// A component after merging: the template's entries and the overrides laid over them are already
// combined, with one FieldEntry per field.
struct NodeComponent {
    const ComponentType* type = nullptr;
    bool enabled = true;
    std::vector<FieldEntry> fields;
    const Doc* doc = nullptr;
    std::string path;  // the last entry that set it: where its checks' complaints point
};

// The initial values here are what an object gets when neither its own description nor a template
// says otherwise.
struct Node {
    // Index into Plan::nodes, or -1 for a root. A parent is added before its children, so this is
    // smaller than the node's own index, and Build relies on that.
    int parent = -1;
    std::string name = "GameObject";
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vector3 position{0.0f};
    Vector3 rotation{0.0f};
    Vector3 scale{1.0f};
    std::vector<NodeComponent> components;
};

// Every object of one file. Ids live in scopes: the file's own (scope 0) and one per
// template instance, so that a template's ids lead to its own instance's objects.
struct Plan {
    std::shared_ptr<Doc> doc;    // keeps the values' source alive while the plan is checked
    std::string templateName;    // set while a template file is loaded
    const Doc* owner = nullptr;  // the scene's or the template's file
    std::vector<Node> nodes;
    // Each scope maps an id to an index in `nodes`.
    std::vector<std::unordered_map<std::string, int>> scopes;
};

// A loaded template. Its description holds pointers into `doc`, so the two stay together for as
// long as the template can be expanded into other files.
struct TemplateEntry {
    std::unique_ptr<Doc> doc;
    ObjectSpec root;
    GameObject* object = nullptr;
};

}  // namespace assets_detail

struct TemplateCache {
    // Holds finished templates only: an entry is added after its file was read, checked and built,
    // so one that failed is read afresh the next time it is asked for.
    std::unordered_map<std::string, std::unique_ptr<TemplateEntry>> byName;
    // The reverse lookup, from a template's root object to its name. Objects below the root are
    // not in it.
    std::unordered_map<const GameObject*, std::string> nameOf;
    std::vector<std::string> loading;  // templates being loaded, outermost first
    // One detached instance per type, to ask a reference field whether the type fits it.
    std::unordered_map<const ComponentType*, std::unique_ptr<Component>> prototypes;
};

namespace {

// Being noreturn, it lets the readers below end a branch with a refusal and use the value
// afterwards without another test.
[[noreturn]] void Refuse(const Doc& doc, std::string path, std::string reason) {
    throw LoadError{doc.file, std::move(path), std::move(reason)};
}

std::string Child(const std::string& path, std::string_view key) {
    return path + "/" + PathKey(key);
}
// Array positions count from 0: the third entry of "/objects" is "/objects/2".
std::string Child(const std::string& path, size_t index) {
    return fmt::format("{}/{}", path, index);
}

// Reads the OBJECTs of one file, checking their shape, types and field names.
class SpecReader {
public:
    // Use one reader for a whole file: it remembers the ids it has met, and that is how a
    // duplicate in a distant part of the file is found. Another file gets its own reader, so equal
    // ids in a scene and a template do not clash.
    SpecReader(const Doc& doc, const ComponentRegistry& registry)
        : doc_(doc), registry_(registry) {}

    ObjectSpec ReadObject(const json& object, const std::string& path) {
        if (!object.is_object())
            Refuse(doc_, path, "expected an object, got " + DescribeJson(object));
        ObjectSpec described;
        described.doc = &doc_;
        described.path = path;
        // Keys may come in any order. Nothing is merged or built here; the members are only
        // recorded for Expand.
        for (const auto& [key, value] : object.items()) {
            const std::string at = Child(path, key);
            if (key == "id") {
                described.id = ReadString(value, at, "id");
                // A reference is written "@id:TypeName", so a ':' inside an id would make it
                // ambiguous.
                if (described.id.empty() || described.id.find(':') != std::string::npos) {
                    Refuse(doc_, at,
                           fmt::format("id '{}' must be non-empty and without ':'", described.id));
                }
                // Keeps the place of the first use, so that the refusal of a second can point at
                // both.
                auto [previous, inserted] = idPaths_.try_emplace(described.id, at);
                if (!inserted)
                    Refuse(doc_, at,
                           fmt::format("duplicate id '{}' (also at {})", described.id,
                                       previous->second));
            } else if (key == "name") {
                described.name = ReadString(value, at, "name");
            } else if (key == "tag") {
                described.tag = ReadString(value, at, "tag");
            } else if (key == "layer") {
                described.layer = ReadLayer(value, at);
            } else if (key == "active") {
                if (!value.is_boolean())
                    Refuse(doc_, at, "active is true or false, not " + DescribeJson(value));
                described.active = value.get<bool>();
            } else if (key == "position" || key == "rotation" || key == "scale") {
                const Vector3 vector = ReadVector3(value, at, key);
                (key == "position"   ? described.position
                 : key == "rotation" ? described.rotation
                                     : described.scale) = vector;
            } else if (key == "template") {
                described.templateName = ReadString(value, at, "template");
                // Checked before the name is used, since LoadTemplate turns it into a file name.
                if (!IsPlainName(described.templateName)) {
                    Refuse(doc_, at,
                           fmt::format("'{}' is not a template name", described.templateName));
                }
            } else if (key == "components") {
                if (!value.is_array())
                    Refuse(doc_, at, "components is an array, not " + DescribeJson(value));
                for (size_t i = 0; i < value.size(); ++i)
                    described.components.push_back(ReadComponent(value[i], Child(at, i)));
            } else if (key == "children") {
                if (!value.is_array())
                    Refuse(doc_, at, "children is an array, not " + DescribeJson(value));
                // Children go through the same reader, so their ids are checked against those of
                // the whole file.
                for (size_t i = 0; i < value.size(); ++i)
                    described.children.push_back(ReadObject(value[i], Child(at, i)));
            } else {
                // A misspelt key is refused instead of ignored; otherwise the setting would
                // quietly have no effect.
                Refuse(
                    doc_, at,
                    fmt::format(
                        "unknown key '{}' (an object has id, name, tag, layer, active, position, "
                        "rotation, scale, template, components, children)",
                        key));
            }
        }
        return described;
    }

private:
    std::string ReadString(const json& value, const std::string& at, std::string_view what) {
        if (!value.is_string())
            Refuse(doc_, at, fmt::format("{} is a string, not {}", what, DescribeJson(value)));
        return value.get<std::string>();
    }

    int ReadLayer(const json& value, const std::string& at) {
        if (value.is_string()) {
            if (auto layer = registry_.layers().Find(value.get_ref<const std::string&>()))
                return *layer;
            Refuse(doc_, at, fmt::format("unknown layer name {}", value.dump()));
        }
        if (value.is_number_integer()) {
            // Read as 64 bits so that the range test sees the whole number: 4294967296 cut down to
            // 32 bits would be 0 and pass as a valid layer.
            const int64_t layer = value.get<int64_t>();
            if (layer >= 0 && layer < kLayerCount) return static_cast<int>(layer);
        }
        Refuse(doc_, at,
               fmt::format("layer is a layer name or a number 0..{}, not {}", kLayerCount - 1,
                           DescribeJson(value)));
    }

    Vector3 ReadVector3(const json& value, const std::string& at, std::string_view what) {
        if (!value.is_array() || value.size() != 3 ||
            !std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_number(); })) {
            Refuse(doc_, at, fmt::format("{} is [x, y, z], not {}", what, DescribeJson(value)));
        }
        const FieldRange range = what == "position"   ? Assets::kPositionRange
                                 : what == "rotation" ? Assets::kRotationRange
                                                      : Assets::kScaleRange;
        Vector3 vector;
        for (int i = 0; i < 3; ++i) {
            const double number = value[static_cast<size_t>(i)].get<double>();
            // Both tests run on the double, before the conversion, because converting a double
            // beyond the float range is undefined.
            if (std::fabs(number) > FLT_MAX)
                Refuse(doc_, at, fmt::format("{} is out of the float range", value.dump()));
            // Written as a negated "inside" test, so a value that compares false with everything
            // is refused as well.
            if (!(number >= range.min && number <= range.max))
                Refuse(
                    doc_, at,
                    fmt::format("{} is out of range: {} takes {} to {}",
                                value[static_cast<size_t>(i)].dump(), what, range.min, range.max));
            vector[i] = static_cast<float>(number);
        }
        return vector;
    }

    ComponentSpec ReadComponent(const json& entry, const std::string& path) {
        if (!entry.is_object())
            Refuse(doc_, path, "a component is an object, not " + DescribeJson(entry));
        // Looked up ahead of the loop, because the other keys can be judged only once the type and
        // its field table are known.
        const auto typeEntry = entry.find("type");
        if (typeEntry == entry.end() || !typeEntry->is_string()) {
            Refuse(doc_, Child(path, "type"), "a component needs \"type\": its type name");
        }
        const std::string& typeName = typeEntry->get_ref<const std::string&>();
        ComponentSpec described;
        described.path = path;
        described.type = registry_.Find(typeName);
        if (!described.type)
            Refuse(doc_, Child(path, "type"), fmt::format("unknown component type '{}'", typeName));
        // Without a create function, neither the detached instance used by the checks nor the real
        // component could be made. Refusing the type here lets later code call create without
        // testing it.
        if (!described.type->create) {
            Refuse(doc_, Child(path, "type"),
                   fmt::format("component type '{}' is abstract and cannot be added", typeName));
        }
        for (const auto& [key, value] : entry.items()) {
            const std::string at = Child(path, key);
            if (key == "type") continue;
            if (key == "enabled") {
                if (!value.is_boolean())
                    Refuse(doc_, at, "enabled is true or false, not " + DescribeJson(value));
                described.enabled = value.get<bool>();
                continue;
            }
            const FieldInfo* field = described.type->FindField(key);
            if (!field) Refuse(doc_, at, fmt::format("unknown field '{}' on {}", key, typeName));
            // Keeps a pointer to the value and leaves it unparsed: it may refer to an object
            // further down the file, and an override may still replace it.
            described.fields.push_back({field, &value, at});
        }
        return described;
    }

    const Doc& doc_;
    const ComponentRegistry& registry_;
    std::unordered_map<std::string, std::string> idPaths_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

struct Assets::Loader {
    // A short-lived view of Assets made for each call. What must last, such as loaded templates
    // and the stack of those being loaded, lives in the shared cache.
    explicit Loader(Assets& owner)
        : assets(owner),
          runtime(owner.runtime_),
          registry(owner.runtime_.Get<ComponentRegistry>()),
          cache(*owner.templates_) {}

    Assets& assets;
    Runtime& runtime;
    const ComponentRegistry& registry;
    TemplateCache& cache;

    // The Doc is on the heap because descriptions keep its address; moving the pointer that owns
    // it does not move the Doc.
    std::unique_ptr<Doc> ReadDoc(const std::filesystem::path& path) {
        auto doc = std::make_unique<Doc>();
        doc->file = path.string();
        const std::string text = ReadContentFile(path);
        doc->root = ParseContentJson(doc->file, text);
        return doc;
    }

    // `usedBy`/`usedAt` say where the template is asked for, for messages; null from code.
    TemplateEntry& LoadTemplate(const std::string& name, const Doc* usedBy,
                                const std::string& usedAt) {
        if (auto it = cache.byName.find(name); it != cache.byName.end()) return *it->second;
        // A name still on the stack means that loading it led back to itself. If A uses B and B
        // uses A, the stack is A, B when A is asked for again, and the message shows "A -> B ->
        // A".
        if (std::find(cache.loading.begin(), cache.loading.end(), name) != cache.loading.end()) {
            std::string chain;
            auto first = std::find(cache.loading.begin(), cache.loading.end(), name);
            for (auto it = first; it != cache.loading.end(); ++it) chain += *it + " -> ";
            throw LoadError{usedBy ? usedBy->file : name, usedAt,
                            fmt::format("template '{}' includes itself ({}{})", name, chain, name)};
        }
        const std::filesystem::path path = assets.contentRoot() / "templates" / (name + ".json");
        cache.loading.push_back(name);
        // Pops in a destructor so that a throw also clears the stack. A name left behind would
        // make the next request for that template look like a cycle.
        struct PopLoading {
            std::vector<std::string>& loading;
            ~PopLoading() { loading.pop_back(); }
        } pop{cache.loading};

        auto entry = std::make_unique<TemplateEntry>();
        try {
            entry->doc = ReadDoc(path);
            entry->root = SpecReader(*entry->doc, registry).ReadObject(entry->doc->root, "");
        } catch (LoadError& error) {
            if (usedBy)
                error.reason +=
                    fmt::format(" (template '{}', used by {} at {})", name, usedBy->file, usedAt);
            throw;
        }
        // A template without a name takes its file's name, and so do the objects made from it
        // unless they set their own.
        if (!entry->root.name) entry->root.name = name;

        Plan plan;
        plan.templateName = name;
        plan.owner = entry->doc.get();
        // Scope 0, for the ids of the template's own file.
        plan.scopes.emplace_back();
        try {
            Expand(plan, entry->root, -1, 0);
            Check(plan);
        } catch (LoadError& error) {
            // Adds who asked only when the error lies in this template's file. An error in a
            // nested template already got its note from the inner call, and one note is enough.
            if (usedBy && error.file == entry->doc->file) {
                error.reason +=
                    fmt::format(" (template '{}', used by {} at {})", name, usedBy->file, usedAt);
            }
            throw;
        }
        // The root is the first node Expand adds, so it is the first object built.
        entry->object = Build(plan, /*asTemplates=*/true).front();
        cache.nameOf[entry->object] = name;
        // Taken before the entry is moved into the cache. The move hands over the pointer and
        // leaves the TemplateEntry where it is, so the reference stays good.
        TemplateEntry& stored = *entry;
        cache.byName.emplace(name, std::move(entry));
        return stored;
    }

    // Adds a default node and returns its index. The limit counts expanded objects: a short file
    // that uses a large template many times can pass it, so the message names the description that
    // went over.
    int NewNode(Plan& plan, const ObjectSpec& described, int parent) {
        if (plan.nodes.size() >= Assets::kMaxObjectsPerFile) {
            Refuse(*plan.owner, plan.templateName.empty() ? "/objects" : "",
                   fmt::format("{} holds more than {} objects with its templates expanded (the "
                               "limit was passed at {} {})",
                               plan.templateName.empty() ? "the scene"
                                                         : "template '" + plan.templateName + "'",
                               Assets::kMaxObjectsPerFile, described.doc->file,
                               described.path.empty() ? "/" : described.path));
        }
        plan.nodes.emplace_back().parent = parent;
        return static_cast<int>(plan.nodes.size() - 1);
    }

    // Adds the object and everything below it to the plan and returns the object's index. With a
    // template, the template's tree is expanded first in a new scope, and then this description is
    // laid over its root. For example, a scene object with id "c" and a template gets the first
    // free scope, say 1, for the template's ids, while "c" itself goes into scope 0.
    int Expand(Plan& plan, const ObjectSpec& described, int parent, int scope) {
        int index;
        if (!described.templateName.empty()) {
            const TemplateEntry& base = LoadTemplate(described.templateName, described.doc,
                                                     Child(described.path, "template"));
            plan.scopes.emplace_back();
            index = Expand(plan, base.root, parent, static_cast<int>(plan.scopes.size() - 1));
        } else {
            index = NewNode(plan, described, parent);
        }
        {
            // This reference ends with the block. Expanding the children below adds nodes, which
            // can move the vector's contents and leave the reference dangling.
            Node& node = plan.nodes[static_cast<size_t>(index)];
            if (described.name) node.name = *described.name;
            if (described.tag) node.tag = *described.tag;
            if (described.layer) node.layer = *described.layer;
            if (described.active) node.active = *described.active;
            if (described.position) node.position = *described.position;
            if (described.rotation) node.rotation = *described.rotation;
            if (described.scale) node.scale = *described.scale;
            // The n-th entry of a type sets the n-th component of that type the object already
            // has (from its template), else adds one.
            std::unordered_map<const ComponentType*, int> seen;
            for (const ComponentSpec& entry : described.components) {
                // Counts entries per type within this description. If the template has two
                // components of a type and the file lists three, ordinals 0 and 1 set the existing
                // two, and ordinal 2 finds none and adds a third.
                int ordinal = seen[entry.type]++;
                NodeComponent* target = nullptr;
                for (NodeComponent& existing : node.components) {
                    if (existing.type == entry.type && ordinal-- == 0) {
                        target = &existing;
                        break;
                    }
                }
                if (!target) {
                    target = &node.components.emplace_back();
                    target->type = entry.type;
                }
                // Moves with each later entry, so a complaint about the merged component points at
                // the file that touched it last.
                target->doc = described.doc;
                target->path = entry.path;
                if (entry.enabled) target->enabled = *entry.enabled;
                for (const FieldSpec& field : entry.fields) {
                    // Uses the scope of this description, not that of the template, so an "@id" in
                    // an override means an object of the file that wrote the override.
                    FieldEntry value{field.info, field.value, described.doc, field.path, scope, {}};
                    auto same =
                        std::find_if(target->fields.begin(), target->fields.end(),
                                     [&](const FieldEntry& f) { return f.info == field.info; });
                    // The new entry replaces the old one whole, with its file, path and scope. An
                    // array is therefore replaced, not merged item by item.
                    if (same != target->fields.end()) {
                        *same = std::move(value);
                    } else {
                        target->fields.push_back(std::move(value));
                    }
                }
            }
        }
        // Recorded in the describing file's scope. The root of a template instance can thus be
        // known by two ids: the template's own in the inner scope and this one in the outer.
        if (!described.id.empty()) plan.scopes[static_cast<size_t>(scope)][described.id] = index;
        // Runs after the template's tree is in place, so children written here are added to those
        // the template brings.
        for (const ObjectSpec& child : described.children) Expand(plan, child, index, scope);
        return index;
    }

    // Creates the type's instance on first request and keeps it, since it serves only to answer
    // questions about the type. An abstract type gives null.
    const Component* Prototype(const ComponentType& type) {
        if (!type.create) return nullptr;
        auto& slot = cache.prototypes[&type];
        if (!slot) slot = type.create();
        return slot.get();
    }

    // A field judges a component instance, not a type, and at this stage the file's objects do not
    // exist. The prototype stands in for them.
    bool Fits(const FieldType& field, const ComponentType& type) {
        const Component* prototype = Prototype(type);
        return prototype && field.accepts && field.accepts(*prototype);
    }

    // Resolves references inside a file that is not built yet. Objects of the file come back as
    // indexes into the plan, which Build turns into pointers; templates are built already and come
    // back as pointers.
    class PlanResolver : public RefResolver {
    public:
        PlanResolver(Loader& loader, Plan& plan, const FieldEntry& field)
            : loader_(loader), plan_(plan), field_(field) {}

        RefTarget ResolveObject(const FieldType& type, std::string_view id,
                                std::string_view typeName) override {
            // Only the ids of the field's own scope are visible. Two instances of one template
            // each have an object under the same id, and each instance's references lead to its
            // own.
            const auto& scope = plan_.scopes[static_cast<size_t>(field_.scope)];
            const auto found = scope.find(std::string(id));
            if (found == scope.end())
                throw ValueError{"", fmt::format("no object has id '{}' in this file", id)};
            const Node& node = plan_.nodes[static_cast<size_t>(found->second)];
            if (type.kind == FieldKind::ObjectRef) return {nullptr, found->second, -1};
            const std::string target = type.targetName ? type.targetName() : "component";
            if (!typeName.empty()) {
                const ComponentType* named = loader_.registry.Find(typeName);
                if (!named)
                    throw ValueError{"", fmt::format("unknown component type '{}'", typeName)};
                // The first component of the named type is the one meant; a second of the same
                // type cannot be reached by this form.
                for (size_t k = 0; k < node.components.size(); ++k) {
                    if (node.components[k].type != named) continue;
                    if (!loader_.Fits(type, *named)) {
                        throw ValueError{
                            "", fmt::format("a {} does not fit this field, which takes a {}",
                                            typeName, target)};
                    }
                    return {nullptr, found->second, static_cast<int>(k)};
                }
                throw ValueError{"", fmt::format("object '{}' has no {} component", id, typeName)};
            }
            // Without a type name, the first component that the field accepts is taken, in the
            // order the object lists them.
            for (size_t k = 0; k < node.components.size(); ++k) {
                if (loader_.Fits(type, *node.components[k].type))
                    return {nullptr, found->second, static_cast<int>(k)};
            }
            throw ValueError{"", fmt::format("object '{}' has no {} component", id, target)};
        }

        RefTarget ResolveTemplate(std::string_view name) override {
            if (!IsPlainName(name))
                throw ValueError{"", fmt::format("'{}' is not a template name", name)};
            // The template is still being loaded at this point, so asking LoadTemplate for it
            // would be refused as a cycle. Node 0 of the plan is its root.
            if (name == plan_.templateName) return {nullptr, 0, -1};  // a template's own root
            return {loader_.LoadTemplate(std::string(name), field_.doc, field_.path).object, -1,
                    -1};
        }

    private:
        Loader& loader_;
        Plan& plan_;
        const FieldEntry& field_;
    };

    // Parses every value, resolves every reference, runs every type's checks.
    void Check(Plan& plan) {
        // Works on the merged result. A template passed these checks when it was loaded, but its
        // copy in another file is checked again, because overrides can break a combination that
        // was valid before.
        for (Node& node : plan.nodes) {
            for (NodeComponent& component : node.components) {
                for (FieldEntry& field : component.fields) {
                    PlanResolver resolver(*this, plan, field);
                    try {
                        // Can load further templates through the resolver. They are expanded into
                        // plans of their own, so the nodes being walked here do not change.
                        field.value = ParseValue(*field.info->type, *field.source, resolver);
                        CheckRange(*field.info, *field.source);
                    } catch (const ValueError& error) {
                        Refuse(*field.doc, field.path + error.subpath, error.reason);
                    }
                    field.source = nullptr;
                }
                if (component.type->checks.empty()) continue;
                // The checks read ordinary members, so the parsed values are first written into a
                // temporary instance that lasts for this one component.
                std::unique_ptr<Component> instance = Detached(component);
                for (const auto& check : component.type->checks) {
                    if (std::string reason = check(*instance); !reason.empty()) {
                        Refuse(*component.doc, component.path,
                               component.type->name + ": " + reason);
                    }
                }
            }
            // A second pass over the node, because a sibling check also needs the values of the
            // other component, which may come later in the list and would not be parsed yet.
            for (const NodeComponent& component : node.components) {
                for (const auto& check : component.type->siblingChecks) {
                    const ComponentType& siblingType = check.sibling();
                    auto sibling = std::find_if(
                        node.components.begin(), node.components.end(),
                        [&](const NodeComponent& c) { return c.type == &siblingType; });
                    // With no such sibling there is nothing to compare. With several, the first
                    // one is judged.
                    if (sibling == node.components.end()) continue;
                    std::unique_ptr<Component> self = Detached(component);
                    std::unique_ptr<Component> other = Detached(*sibling);
                    std::string reason = check.check(*self, *other);
                    if (reason.empty()) continue;
                    // Point at the value that is wrong: where the field was set, else the
                    // component.
                    const Doc* doc = sibling->doc;
                    // Starts with the component and is narrowed to the field if a file set it. A
                    // field left at its default has no entry, so the complaint stays on the
                    // component.
                    std::string path = sibling->path;
                    for (const FieldEntry& field : sibling->fields) {
                        if (field.info->name == check.field) {
                            doc = field.doc;
                            path = field.path;
                        }
                    }
                    Refuse(*doc, path,
                           fmt::format("{}.{}: {} (for {})", siblingType.name, check.field, reason,
                                       component.type->name));
                }
            }
        }
    }

    // The checks judge the values on a detached instance; objects of this file do not exist
    // yet, so references into it read as empty there.
    static std::unique_ptr<Component> Detached(const NodeComponent& component) {
        // Fields without an entry keep what create gave them, so the checks see the same defaults
        // as a component in the game.
        std::unique_ptr<Component> instance = component.type->create();
        auto bind = [](const RefTarget& target) -> Object* { return target.direct; };
        for (const FieldEntry& field : component.fields) {
            ApplyValue(*field.info->type, field.value, field.info->address(*instance), bind);
        }
        return instance;
    }

    // Makes the objects in passes: first all objects with their components, then the values, then
    // the inactive flags. The plan is not changed, and the result has one object per node at the
    // same index, which the callers use to find objects by id.
    std::vector<GameObject*> Build(const Plan& plan, bool asTemplates) {
        std::vector<GameObject*> objects;
        std::vector<std::vector<Component*>> components(plan.nodes.size());
        objects.reserve(plan.nodes.size());
        for (size_t i = 0; i < plan.nodes.size(); ++i) {
            const Node& node = plan.nodes[i];
            GameObject& object = asTemplates ? runtime.CreateTemplateObject(node.name)
                                             : runtime.CreateObject(node.name);
            objects.push_back(&object);
            object.tag = node.tag;
            object.layer = node.layer;
            // The parent's object exists already, as its index is lower. The local position,
            // rotation and scale are set after attaching, so they are relative to the parent.
            if (node.parent >= 0)
                object.transform().SetParent(
                    &objects[static_cast<size_t>(node.parent)]->transform(), false);
            object.transform().SetLocalPosition(node.position);
            object.transform().SetLocalRotation(Euler(node.rotation));
            object.transform().SetLocalScale(node.scale);
            for (const NodeComponent& component : node.components) {
                // Keeps the order of the node's components, so a component index from the resolver
                // picks the same one here.
                components[i].push_back(&object.AddComponent(*component.type));
            }
        }
        // Turns a checked target into a pointer. A direct pointer is used as it is, a node without
        // a component means the object, and neither means an empty reference.
        auto bind = [&](const RefTarget& target) -> Object* {
            if (target.direct) return target.direct;
            if (target.node < 0) return nullptr;
            const auto node = static_cast<size_t>(target.node);
            if (target.component < 0) return objects[node];
            return components[node][static_cast<size_t>(target.component)];
        };
        // Values wait until all objects and components exist, because a reference can point to an
        // object that comes later in the file.
        for (size_t i = 0; i < plan.nodes.size(); ++i) {
            const Node& node = plan.nodes[i];
            for (size_t k = 0; k < node.components.size(); ++k) {
                Component& component = *components[i][k];
                for (const FieldEntry& field : node.components[k].fields) {
                    ApplyValue(*field.info->type, field.value, field.info->address(component),
                               bind);
                }
                if (!node.components[k].enabled) component.SetEnabled(false);
            }
        }
        // Objects are switched off last, once their components are attached and hold their values.
        for (size_t i = 0; i < plan.nodes.size(); ++i) {
            if (!plan.nodes[i].active) objects[i]->SetActive(false);
        }
        return objects;
    }

    // Does the work that can be refused and returns a builder that only creates objects. A bad
    // file is therefore reported before anything in the running scene has changed.
    std::optional<SceneBuilder> PrepareScene(std::shared_ptr<Doc> doc) {
        const json& root = doc->root;
        if (!root.is_object())
            Refuse(*doc, "",
                   "a scene file is an object {\"objects\": [...]}, not " + DescribeJson(root));
        for (const auto& [key, value] : root.items()) {
            if (key != "objects")
                Refuse(*doc, Child("", key),
                       fmt::format("unknown key '{}' (a scene has \"objects\")", key));
        }
        const auto objects = root.find("objects");
        if (objects == root.end() || !objects->is_array())
            Refuse(*doc, "/objects", "a scene needs an \"objects\" array");

        // One reader for all roots, so that an id used under two different roots counts as a
        // duplicate.
        SpecReader reader(*doc, registry);
        std::vector<ObjectSpec> roots;
        roots.reserve(objects->size());
        for (size_t i = 0; i < objects->size(); ++i)
            roots.push_back(reader.ReadObject((*objects)[i], Child("/objects", i)));

        auto plan = std::make_shared<Plan>();
        plan->doc = doc;
        plan->owner = doc.get();
        plan->scopes.emplace_back();
        // The roots share scope 0, so an object can refer by id to one under another root.
        for (const ObjectSpec& described : roots) Expand(*plan, described, -1, 0);
        Check(*plan);
        // The values are parsed, so the JSON can go instead of staying in memory with the builder.
        // The plan's pointers to the Doc must not be followed from here on, and Build uses none of
        // them.
        plan->doc.reset();

        Assets* owner = &assets;
        // Captures the Assets pointer and the shared plan but not this Loader, which may be gone
        // when the builder runs. The Assets object must outlive the builder.
        return SceneBuilder([owner, plan](Runtime&) {
            Loader loader(*owner);
            const std::vector<GameObject*> built = loader.Build(*plan, /*asTemplates=*/false);
            // The ids are swapped when the scene is built, not when it is prepared, so lookups
            // keep answering for the current scene until then.
            owner->sceneIds_.clear();
            owner->idOfObject_.clear();
            // Takes the scene file's own ids only. Ids written inside templates repeat with each
            // instance and cannot be looked up from outside.
            for (const auto& [id, index] : plan->scopes.front()) {
                GameObject* object = built[static_cast<size_t>(index)];
                owner->sceneIds_[id] = Ref<GameObject>(object);
                owner->idOfObject_[object] = id;
            }
        });
    }
};

// ---------------------------------------------------------------------------------------------

Assets::Assets(Runtime& runtime)
    : runtime_(runtime), templates_(std::make_unique<TemplateCache>()) {}

// Defaulted in this file because destroying the cache needs the full definition of TemplateCache,
// which is here.
Assets::~Assets() = default;

// Affects files read from now on; templates already in the cache stay as they were loaded.
void Assets::SetContentRoot(std::filesystem::path root) {
    runtime_.Get<ContentLocation>().SetRoot(std::move(root));
}

const std::filesystem::path& Assets::contentRoot() const {
    return runtime_.Get<ContentLocation>().root();
}

bool Assets::Install(std::string& error) {
    // Installed before the two files are read, so scenes can be prepared even if one of those is
    // refused. The first failure ends the sequence and sets the message.
    InstallSceneSource();
    return LoadBuildList(error) && LoadAdsConfig(error);
}

void Assets::InstallSceneSource() {
    runtime_.scenes.SetSource([this](Runtime&, const std::string& name, std::string& error) {
        return PrepareScene(name, error);
    });
}

std::optional<SceneBuilder> Assets::PrepareScene(const std::string& name, std::string& error) {
    // Checked before the name becomes part of a path, so that it cannot lead out of the scenes
    // folder.
    if (!IsPlainName(name)) {
        error =
            fmt::format("'{}' is not a scene name (letters, digits, spaces, '_', '-', '.')", name);
        return std::nullopt;
    }
    try {
        Loader loader(*this);
        auto doc = loader.ReadDoc(contentRoot() / "scenes" / (name + ".json"));
        return loader.PrepareScene(std::move(doc));
    } catch (const LoadError& refusal) {
        error = refusal.Message();
        return std::nullopt;
    }
}

// The same checks for text that does not come from the content folder; the label takes the place
// of the file name in messages. Templates used by the text are still read from the content root.
std::optional<SceneBuilder> Assets::PrepareSceneText(const std::string& fileLabel,
                                                     std::string_view text, std::string& error) {
    try {
        auto doc = std::make_shared<Doc>();
        doc->file = fileLabel;
        doc->root = ParseContentJson(fileLabel, text);
        return Loader(*this).PrepareScene(std::move(doc));
    } catch (const LoadError& refusal) {
        error = refusal.Message();
        return std::nullopt;
    }
}

// The first call loads the template and later calls return the same object. A refusal gives null
// and fills `error`.
GameObject* Assets::GetTemplate(std::string_view name, std::string& error) {
    if (!IsPlainName(name)) {
        error = fmt::format("'{}' is not a template name", name);
        return nullptr;
    }
    try {
        return Loader(*this).LoadTemplate(std::string(name), nullptr, "").object;
    } catch (const LoadError& refusal) {
        error = refusal.Message();
        return nullptr;
    }
}

std::string Assets::TemplateNameOf(const GameObject& object) const {
    const auto it = templates_->nameOf.find(&object);
    return it == templates_->nameOf.end() ? std::string() : it->second;
}

// An unknown id gives null. The Ref is asked on each call, so the answer follows the object's
// present state.
GameObject* Assets::FindById(std::string_view id) const {
    const auto it = sceneIds_.find(std::string(id));
    return it == sceneIds_.end() ? nullptr : it->second.get();
}

std::string Assets::IdOf(const GameObject& object) const {
    // The address may have been reused by a later object: the id's Ref decides.
    const auto it = idOfObject_.find(&object);
    if (it == idOfObject_.end() || FindById(it->second) != &object) return {};
    return it->second;
}

}  // namespace engine
