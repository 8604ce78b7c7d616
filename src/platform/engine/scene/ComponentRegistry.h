// The registry of component types: each type's name, factory, base type and serialised fields
// (name, type, default), declared once per type. Scene files, object templates and Instantiate
// all read and write components through these declarations.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/FieldCodec.h"

namespace corvanta::platform::engine {

struct FieldInfo {
    std::string name;
    FieldType type;
    nlohmann::json defaultValue;
    std::function<nlohmann::json(const Component&, RefWriter&)> save;
    std::function<void(Component&, const nlohmann::json&, RefReader&)> load;
};

class ComponentType {
  public:
    const std::string& Name() const { return name_; }
    // The C++ type the entry stands for.
    std::type_index Type() const { return type_; }
    const ComponentType* Base() const { return base_; }
    bool IsAbstract() const { return !factory_; }
    // The type's own fields followed by none of its base's; see AllFields.
    const std::vector<FieldInfo>& OwnFields() const { return fields_; }
    // Base fields first.
    std::vector<const FieldInfo*> AllFields() const;
    const FieldInfo* FindField(std::string_view name) const;
    std::shared_ptr<Component> Create() const { return factory_ ? factory_() : nullptr; }

  private:
    friend class ComponentRegistry;
    template <class T>
    friend class FieldList;
    std::string name_;
    std::type_index type_ = typeid(void);
    const ComponentType* base_ = nullptr;
    std::function<std::shared_ptr<Component>()> factory_;
    std::vector<FieldInfo> fields_;
};

// Passed to a component type's `static void DeclareFields(FieldList<T>&)`.
template <class T>
class FieldList {
  public:
    explicit FieldList(ComponentType& type) : type_(type) {}

    template <class M>
    FieldList& Add(std::string name, M T::*member) {
        FieldInfo info;
        info.name = std::move(name);
        info.type = FieldCodec<M>::kType;
        info.save = [member](const Component& c, RefWriter& refs) {
            return FieldCodec<M>::Save(static_cast<const T&>(c).*member, refs);
        };
        info.load = [member](Component& c, const nlohmann::json& j, RefReader& refs) {
            FieldCodec<M>::Load(static_cast<T&>(c).*member, j, refs);
        };
        type_.fields_.push_back(std::move(info));
        return *this;
    }

  private:
    ComponentType& type_;
};

class ComponentRegistry {
  public:
    // Registers T (and, first, its base chain). Answers the existing entry when already there.
    template <class T>
    static const ComponentType& Register();

    static const ComponentType* Find(std::string_view name);
    static const ComponentType* TypeOf(const Component& component);
    static std::shared_ptr<Component> Create(std::string_view name);
    // Whether the component is of the named type or derives from it.
    static bool IsA(const Component& component, std::string_view typeName);
    static std::vector<const ComponentType*> All();

  private:
    static ComponentType* Lookup(std::type_index type);
    static ComponentType& Add(std::type_index type, std::string name, const ComponentType* base);
    static void FillDefaults(ComponentType& type, const Component& sample);
};

template <class T>
const ComponentType& ComponentRegistry::Register() {
    if (ComponentType* existing = Lookup(typeid(T))) return *existing;
    const ComponentType* base = nullptr;
    if constexpr (requires { typename T::BaseType; }) {
        if constexpr (!std::is_same_v<typename T::BaseType, T>)
            base = &Register<typename T::BaseType>();
    }
    ComponentType& type = Add(typeid(T), T::kTypeName, base);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        type.factory_ = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
    }
    if constexpr (requires(FieldList<T> & f) { T::DeclareFields(f); }) {
        FieldList<T> fields(type);
        T::DeclareFields(fields);
    }
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        if (!type.fields_.empty()) {
            auto sample = std::make_shared<T>();
            FillDefaults(type, *sample);
        }
    }
    return type;
}

}  // namespace corvanta::platform::engine
