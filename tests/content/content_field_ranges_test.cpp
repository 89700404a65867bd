// Every numeric component field has a declared range that holds its default.
#include "tests/content/content_check_fixture.h"

namespace {

using namespace content_check;

// Every number a file can give a component has a declared range, written beside the field in
// its Describe: t.Field("radius", &NavMeshAgent::radius, {0.05, 5}). A new numeric field
// without one is named here.
TEST_F(ContentCheckTest, EveryNumericFieldHasADeclaredRange) {
    std::vector<std::string> missing;
    for (const engine::ComponentType* type : runtime.Get<engine::ComponentRegistry>().types()) {
        for (const engine::FieldInfo& field : type->fields) {
            if (engine::IsNumericField(*field.type) && !field.range)
                missing.push_back(type->name + "." + field.name);
        }
    }
    std::string list;
    for (const std::string& name : missing) list += "\n  " + name;
    EXPECT_TRUE(missing.empty()) << missing.size() << " numeric fields have no range:" << list;
}

// A range that leaves out the field's own default would refuse a file that writes the default.
TEST_F(ContentCheckTest, EveryDeclaredRangeHoldsTheFieldsDefault) {
    std::string outside;
    for (const engine::ComponentType* type : runtime.Get<engine::ComponentRegistry>().types()) {
        if (!type->create) continue;
        const std::unique_ptr<engine::Component> fresh = type->create();
        for (const engine::FieldInfo& field : type->fields) {
            if (!field.range) continue;
            const nlohmann::json value =
                engine::ValueToJson(runtime, *field.type, field.address(*fresh));
            bool inside = true;
            const auto visit = [&](const auto& self, const nlohmann::json& v) -> void {
                if (v.is_array()) {
                    for (const nlohmann::json& item : v) self(self, item);
                } else if (v.is_number()) {
                    const double x = v.get<double>();
                    inside = inside && x >= field.range->min && x <= field.range->max;
                } else if (v.is_string() && field.type->kind != engine::FieldKind::Color) {
                    inside = false;  // a float that JSON cannot hold: "inf" or "nan"
                }
            };
            visit(visit, value);
            if (!inside) outside += "\n  " + type->name + "." + field.name + " = " + value.dump();
        }
    }
    EXPECT_TRUE(outside.empty()) << "defaults outside their declared range:" << outside;
}

}  // namespace
