/*
 * Turns a JSON object description into a reusable template and builds scene objects from it.
 * FromJson resolves the asset references once and keeps the results in a map keyed by each
 * reference's JSON text. Instantiate gives SceneLoader a resolver that looks up that map, so
 * creating an object does not go back to the asset source.
 */
#include "platform/engine/assets/ObjectTemplate.h"

#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;

bool IsAssetReference(const json& j) {
    return j.is_object() && j.contains("asset") && j["asset"].is_string();
}

// Visits the asset references in component fields, in document order.
template <class F>
void ForEachReference(const json& j, F&& f) {
    // A reference is a leaf: nothing inside it is visited.
    if (IsAssetReference(j)) {
        f(j);
        return;
    }
    if (j.is_object() || j.is_array())
        for (const auto& v : j) ForEachReference(v, f);
}

}  // namespace

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromJson(std::string name, json description,
                                                         AssetSource& source, std::string& error) {
    if (!description.is_object()) {
        error = "an object template must be one object description (a JSON object)";
        return nullptr;
    }
    if (auto n = description.find("name"); n != description.end() && !n->is_string()) {
        error = std::string("the template's \"name\" must be a string, not ") + n->type_name();
        return nullptr;
    }
    auto t = std::make_shared<ObjectTemplate>();
    t->SetName(name);
    if (!description.contains("name")) description["name"] = name;
    ForEachReference(description, [&](const json& ref) {
        // nlohmann sorts object keys, so the same reference written in another key order gives the
        // same text. Instantiate must build its key the same way.
        std::string key = ref.dump();
        if (t->references_.count(key)) return;
        std::string why;
        auto asset = source.ResolveReference(ref, why);
        if (!asset)
            Log::Warning("Template " + name + ": asset " + ref["asset"].get<std::string>() + " " +
                         (why.empty() ? "not found" : why));
        // A miss is stored as null too, so a repeated reference warns once and the template still
        // loads.
        t->references_.emplace(std::move(key), std::move(asset));
    });
    t->description_ = std::move(description);
    return t;
}

SceneObject* ObjectTemplate::Instantiate(Transform* parent) const {
    if (IsDestroyed()) ThrowDestroyed(kTypeName);
    // Works on a copy so the stored name stays plain: each instance of "Rock" is named
    // "Rock(Clone)", with no suffix piling up.
    json d = description_;
    auto n = d.find("name");
    d["name"] = (n != d.end() && n->is_string() ? n->get<std::string>() : Name()) + "(Clone)";
    // Hands out plain pointers; the template's map keeps its share of the assets.
    AssetResolver resolver = [this](const json& ref) -> Object* {
        auto it = references_.find(ref.dump());
        return it == references_.end() ? nullptr : it->second.get();
    };
    std::string error;
    SceneObject* o = SceneLoader::Build(d, parent, &error, resolver);
    if (!o) Log::Error("Cannot instantiate " + Name() + ": " + error);
    return o;
}

SceneObject* ObjectTemplate::Instantiate(const Vector3& position, const Quaternion& rotation,
                                         Transform* parent) const {
    // Position and rotation are set after the build, so they replace those from the description.
    SceneObject* o = Instantiate(parent);
    if (o) {
        o->GetTransform()->SetPosition(position);
        o->GetTransform()->SetRotation(rotation);
    }
    return o;
}

}  // namespace corvanta::platform::engine
