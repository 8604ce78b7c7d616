/*
 * Keeps one table of component types, looked up by C++ type or by name. Add makes an entry linked
 * to its base type, FillDefaults records what a sample component saves for each field, and field
 * lookups and IsA walk the base links. The table owns the entries, while the ordered list holds
 * plain pointers to them in registration order.
 */
#include "platform/engine/scene/ComponentRegistry.h"

#include <mutex>
#include <unordered_map>

#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::engine {
namespace {

// Returns nothing for every reference: defaults never point at objects.
class NullRefs final : public RefWriter {
  public:
    nlohmann::json Write(const Object*) override { return nullptr; }
};

struct Registry {
    std::unordered_map<std::type_index, std::unique_ptr<ComponentType>> byType;
    std::vector<ComponentType*> ordered;
};

Registry& TheRegistry() {
    // Built on first use, so a registration running during static initialisation still finds it
    // ready.
    static Registry registry;
    return registry;
}

}  // namespace

std::vector<const FieldInfo*> ComponentType::AllFields() const {
    std::vector<const FieldInfo*> out;
    if (base_) out = base_->AllFields();
    for (const auto& f : fields_) out.push_back(&f);
    return out;
}

const FieldInfo* ComponentType::FindField(std::string_view name) const {
    // Starts at the most derived type, so a field there hides a base field of the same name.
    for (const ComponentType* t = this; t; t = t->base_)
        for (const auto& f : t->fields_)
            if (f.name == name) return &f;
    return nullptr;
}

ComponentType* ComponentRegistry::Lookup(std::type_index type) {
    auto& r = TheRegistry();
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second.get();
}

ComponentType& ComponentRegistry::Add(std::type_index type, std::string name,
                                      const ComponentType* base) {
    auto& r = TheRegistry();
    auto entry = std::make_unique<ComponentType>();
    entry->name_ = std::move(name);
    entry->type_ = type;
    entry->base_ = base;
    ComponentType* raw = entry.get();
    // Growing the map does not move the entry itself, so raw stays valid in ordered and as the
    // base of other types.
    r.byType.emplace(type, std::move(entry));
    r.ordered.push_back(raw);
    return *raw;
}

void ComponentRegistry::FillDefaults(ComponentType& type, const Component& sample) {
    NullRefs refs;
    for (auto& f : type.fields_) f.defaultValue = f.save(sample, refs);
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
    // Transform is registered on demand, so it can be found by name even if nothing registered it
    // before.
    if (!Lookup(typeid(Transform))) Register<Transform>();
    for (ComponentType* t : TheRegistry().ordered)
        if (t->Name() == name) return t;
    return nullptr;
}

const ComponentType* ComponentRegistry::TypeOf(const Component& component) {
    // typeid gives the object's dynamic type and the match is exact: an unregistered subclass
    // yields null even when its base is registered.
    return Lookup(typeid(component));
}

std::shared_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    const ComponentType* type = Find(name);
    return type ? type->Create() : nullptr;
}

bool ComponentRegistry::IsA(const Component& component, std::string_view typeName) {
    for (const ComponentType* t = TypeOf(component); t; t = t->Base())
        if (t->Name() == typeName) return true;
    // Types that were never registered still answer for their own name.
    return typeName == component.TypeName();
}

std::vector<const ComponentType*> ComponentRegistry::All() {
    return {TheRegistry().ordered.begin(), TheRegistry().ordered.end()};
}

}  // namespace corvanta::platform::engine
