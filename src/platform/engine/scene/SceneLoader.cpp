/*
 * Turns JSON descriptions into live objects and live objects back into JSON; scene loading,
 * template building and cloning share one build path. Saving first marks the whole subtree as
 * inside, then writes it with ids that references can name. Building creates objects and
 * components, notes their ids in the reader and queues their fields, which are loaded once all the
 * ids are known. The engine's lifecycle is suspended meanwhile, so creation hooks meet finished
 * hierarchies, and a failed build takes its objects down again. Checking walks a description with
 * throwaway components and collects problems as text.
 */
#include "platform/engine/scene/SceneLoader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "platform/engine/Engine.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/system/JsonNumber.h"
#include "platform/engine/system/JsonText.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Suggest.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;

// Shared fallbacks for calls that bring no writer or resolver of their own.
struct AssetHooks {
    AssetWriter writer;
    AssetResolver resolver;
};

// The static lives until the program ends, so the writers and readers below may keep references to
// its members.
AssetHooks& Hooks() {
    static AssetHooks hooks;
    return hooks;
}

// The keys a scene file, an object description and a component description may have.
const std::initializer_list<std::string_view> kSceneKeys = {"name", "objects"};
// A key listed here merely escapes the warning. BuildObject has to read it for it to have an
// effect, so a new key needs both, and SaveObject too if it is to survive saving and cloning.
const std::initializer_list<std::string_view> kObjectKeys = {
    "name",     "id",       "tag",   "layer",      "active",
    "position", "rotation", "scale", "components", "children"};
const std::initializer_list<std::string_view> kComponentKeys = {"type", "id", "enabled", "fields"};

// "<source>: " when the description came from a file, else "".
std::string SourcePrefix(const std::string& source) {
    return source.empty() ? std::string() : source + ": ";
}

// "object 'Ship'" or "component Main of 'Ship'", for messages about a description.
std::string ObjectLabel(const json& j) {
    // Labels are made before the name has been checked, so a description that is no object, or
    // whose name is not a string, is called object 'Object' instead of causing an exception.
    std::string name = j.is_object() && j.contains("name") && j["name"].is_string()
                           ? j["name"].get<std::string>()
                           : std::string("Object");
    return "object '" + name + "'";
}

// One warning per key that nothing reads.
void WarnUnknownKeys(const json& j, std::initializer_list<std::string_view> known,
                     const std::string& source, const std::string& what) {
    for (const std::string& problem : UnknownKeys(j, known))
        Log::Warning(SourcePrefix(source) + what + ": " + problem);
}

// The registered component type names, for suggestions.
std::vector<std::string> ComponentTypeNames() {
    std::vector<std::string> names;
    for (const ComponentType* t : ComponentRegistry::All()) names.push_back(t->Name());
    return names;
}

// "Unknown component type 'Mian' on GameManager in Scenes/start.json (did you mean 'Main'?)".
std::string UnknownTypeMessage(const std::string& typeName, const std::string& objectName,
                               const std::string& source) {
    return "Unknown component type '" + typeName + "' on " + objectName +
           (source.empty() ? std::string() : " in " + source) +
           DidYouMean(typeName, ComponentTypeNames());
}

// Writes references inside the saved hierarchy as {"ref": id}; outside ones as {"outside": n}
// when cloning (kept in `outside`), else null.
class HierarchyWriter final : public RefWriter {
  public:
    // The asset writer is kept by reference and has to outlive this object.
    HierarchyWriter(bool keepOutside, const AssetWriter& assets)
        : keepOutside_(keepOutside), assets_(assets) {}

    // Ids are given out on first request, so an object may get its number from a reference written
    // before the object itself. Later requests for the same pointer answer the same id. After two
    // objects have been numbered, the next becomes #3.
    std::string IdOf(const Object* o) {
        auto it = ids_.find(o);
        if (it != ids_.end()) return it->second;
        std::string id = "#" + std::to_string(ids_.size() + 1);
        ids_.emplace(o, id);
        return id;
    }
    bool Inside(const Object* o) const { return inside_.count(o) > 0; }
    void MarkInside(const Object* o) { inside_.emplace(o, true); }

    // The order of the cases matters. A target inside the hierarchy becomes a ref even if the
    // asset writer could name it, so a clone points at its own copy; the outside list takes only
    // what the asset writer answered null for.
    json Write(const Object* o) override {
        if (!o || o->IsDestroyed()) return nullptr;
        if (Inside(o)) return {{"ref", IdOf(o)}};
        if (assets_) {
            json a = assets_(o);
            if (!a.is_null()) return a;
        }
        if (keepOutside_) {
            // Held weakly, so the list does not prolong the target's life. The number written is
            // the index of the entry just added: the first outside reference becomes {"outside":
            // 0}. A target referred to twice gets two entries. The const_cast is needed because a
            // const object would yield a weak_ptr to const.
            outside.push_back(const_cast<Object*>(o)->weak_from_this());
            return {{"outside", outside.size() - 1}};
        }
        return nullptr;
    }

    std::vector<std::weak_ptr<Object>> outside;

  private:
    bool keepOutside_;
    const AssetWriter& assets_;
    std::unordered_map<const Object*, std::string> ids_;
    std::unordered_map<const Object*, bool> inside_;
};

// Resolves the forms that HierarchyWriter and the asset writer produce. An unknown id, an index
// past the end or a target that has gone gives null, which a Handle field then stores as an empty
// handle.
class HierarchyReader final : public RefReader {
  public:
    HierarchyReader(const AssetResolver& assets, const std::vector<std::weak_ptr<Object>>* outside)
        : assets_(assets), outside_(outside) {}

    Object* Read(const json& ref) override {
        if (!ref.is_object()) return nullptr;
        if (auto it = ref.find("ref"); it != ref.end() && it->is_string()) {
            auto found = byId.find(it->get<std::string>());
            return found == byId.end() ? nullptr : found->second;
        }
        // Without an outside list, as when a scene file is loaded, such a number has nothing to
        // index and this form is passed over.
        if (auto it = ref.find("outside");
            it != ref.end() && it->is_number_unsigned() && outside_) {
            auto index = it->get<std::size_t>();
            if (index < outside_->size()) {
                auto o = (*outside_)[index].lock();
                return o && !o->IsDestroyed() ? o.get() : nullptr;
            }
            return nullptr;
        }
        if (ref.contains("asset") && assets_) return assets_(ref);
        return nullptr;
    }

    // Filled by Builder while it creates objects and components, so lookups are complete only
    // after the whole description has been built.
    std::unordered_map<std::string, Object*> byId;

  private:
    const AssetResolver& assets_;
    const std::vector<std::weak_ptr<Object>>* outside_;
};

// Has to run before SaveObject, or a reference to an object that is written later would be taken
// for an outside one. Components are marked as well, because a field can refer to one directly.
void MarkInside(const SceneObject& o, HierarchyWriter& w) {
    o.VisitSubtree(true, [&](const SceneObject& s) {
        w.MarkInside(&s);
        for (const auto& c : s.Components()) w.MarkInside(c.get());
        return true;
    });
}

// Writes the object and, by recursion, its children. The tag "Untagged", layer 0 and the active
// and enabled states are left out, since the builder does not touch what has no key: an object
// tagged Enemy on layer 0 gets a tag but no layer.
json SaveObject(const SceneObject& o, HierarchyWriter& w) {
    json j;
    j["name"] = o.Name();
    j["id"] = w.IdOf(&o);
    if (o.Tag() != "Untagged") j["tag"] = o.Tag();
    if (o.Layer() != 0) j["layer"] = o.Layer();
    if (!o.ActiveSelf()) j["active"] = false;
    const Transform* t = o.GetTransform();
    RefWriter& refs = w;
    j["position"] = FieldCodec<Vector3>::Save(t->LocalPosition(), refs);
    j["rotation"] = FieldCodec<Quaternion>::Save(t->LocalRotation(), refs);
    j["scale"] = FieldCodec<Vector3>::Save(t->LocalScale(), refs);
    json components = json::array();
    for (const auto& c : o.Components()) {
        // The transform is already covered by position, rotation and scale, and a built object
        // comes with one of its own. A component awaiting destruction is not carried over.
        if (c.get() == t || c->IsDestroyRequested()) continue;
        const ComponentType* type = ComponentRegistry::TypeOf(*c);
        if (!type) continue;  // not serialisable: only registered types are written
        json cj;
        cj["type"] = type->Name();
        cj["id"] = w.IdOf(c.get());
        if (auto* b = dynamic_cast<const Behaviour*>(c.get()); b && !b->IsEnabled())
            cj["enabled"] = false;
        json fields = json::object();
        // Base fields come first, so a derived field of the same name would overwrite the base's
        // value here.
        for (const FieldInfo* f : type->AllFields()) fields[f->name] = f->save(*c, w);
        if (!fields.empty()) cj["fields"] = std::move(fields);
        components.push_back(std::move(cj));
    }
    if (!components.empty()) j["components"] = std::move(components);
    if (t->ChildCount() > 0) {
        json children = json::array();
        // A child awaiting destruction is left out even if it was marked inside. A reference to it
        // then carries an id that no built object has, and reads back as null.
        for (Transform* child : t->Children())
            if (!child->Owner()->IsDestroyRequested())
                children.push_back(SaveObject(*child->Owner(), w));
        j["children"] = std::move(children);
    }
    return j;
}

// A component's fields, waiting for LoadFields. The pointer leads into the description itself, so
// the JSON must stay alive and unchanged until the fields are loaded. The handle turns null if the
// component is destroyed in the meantime.
struct PendingFields {
    Handle<Component> component;
    const json* fields;
    std::string path;  // of the component's "fields"
};

// A description that cannot be built; the message starts with the path of the bad value.
class LoadError : public std::runtime_error {
  public:
    LoadError(const std::string& path, const std::string& message)
        : std::runtime_error(path + ": " + message) {}
};

// A member that is absent or null is nothing; one of another kind is an error.
std::optional<std::string> StringMember(const json& j, const char* key, const std::string& path) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw LoadError(path + "." + key, std::string("expected a string, not ") + it->type_name());
    return it->get<std::string>();
}

// Follows the same rule for arrays. The result points into j and lasts no longer than j does.
const json* ArrayMember(const json& j, const char* key, const std::string& path) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    if (!it->is_array())
        throw LoadError(path + "." + key, std::string("expected an array, not ") + it->type_name());
    return &*it;
}

// An absent key leaves value as it is, and so does null for the vector and quaternion types loaded
// here, so callers put the current value in first. The codec knows only the value; the path is
// added here.
template <class T>
void LoadMember(T& value, const json& j, const char* key, const std::string& path,
                RefReader& refs) {
    auto it = j.find(key);
    if (it == j.end()) return;
    try {
        FieldCodec<T>::Load(value, *it, refs);
    } catch (const FieldValueError& e) {
        throw LoadError(path + "." + key, e.what());
    }
}

// Builds the objects of a description; fields are loaded once every object exists. Throws
// LoadError for a description it cannot build; the objects built so far are in `built`.
class Builder {
  public:
    explicit Builder(HierarchyReader& reader, std::string source = {})
        : reader_(reader), source_(std::move(source)) {}

    // Creates one object with its components and, by recursion, its children. The path grows with
    // the depth and ends up in error messages: the first child of a scene's second root is
    // objects[1].children[0].
    SceneObject* BuildObject(const json& j, Transform* parent, Scene* scene,
                             const std::string& path) {
        if (!j.is_object()) throw LoadError(path, "an object description must be a JSON object");
        Engine& engine = Engine::Current();
        WarnUnknownKeys(j, kObjectKeys, source_, ObjectLabel(j));
        std::string name = StringMember(j, "name", path).value_or("Object");
        std::optional<std::string> id = StringMember(j, "id", path);
        std::optional<std::string> tag = StringMember(j, "tag", path);
        int layer = 0;
        if (auto l = j.find("layer"); l != j.end() && !l->is_null()) {
            std::string why;
            if (!JsonNumberTo(*l, layer, why)) throw LoadError(path + ".layer", why);
        }
        auto active = j.find("active");
        if (active != j.end() && !active->is_null() && !active->is_boolean())
            throw LoadError(path + ".active",
                            std::string("expected a boolean, not ") + active->type_name());
        const json* components = ArrayMember(j, "components", path);
        const json* children = ArrayMember(j, "children", path);

        // The members read above are checked before the object exists, so a bad one creates
        // nothing for this description. Only a parentless object is handed the scene; a child gets
        // its place through SetParent.
        SceneObject* o = engine.CreateObject(name, parent ? nullptr : scene);
        if (parent) o->GetTransform()->SetParent(parent, false);
        // Noted before the steps below that can throw, so that BuildSuspended can take the object
        // down. Parents come before their children in this list, and the cleanup relies on that
        // order.
        built.push_back(o);
        // A repeated id replaces the earlier entry, so references go to whatever was built last
        // under it.
        if (id) reader_.byId[*id] = o;
        if (tag) o->SetTag(*tag);
        if (j.contains("layer")) o->SetLayer(layer);
        if (active != j.end() && active->is_boolean()) o->SetActive(active->get<bool>());
        Transform* t = o->GetTransform();
        // Loading starts from the transform's own values, so a missing or null member keeps them.
        // A short position array changes only its leading numbers: [5] sets x to 5 and leaves y
        // and z.
        Vector3 v = t->LocalPosition();
        Quaternion q = t->LocalRotation();
        Vector3 s = t->LocalScale();
        LoadMember(v, j, "position", path, reader_);
        LoadMember(q, j, "rotation", path, reader_);
        LoadMember(s, j, "scale", path, reader_);
        t->SetLocalPosition(v);
        t->SetLocalRotation(q);
        t->SetLocalScale(s);
        if (components) {
            for (std::size_t i = 0; i < components->size(); ++i)
                BuildComponent(*o, (*components)[i],
                               path + ".components[" + std::to_string(i) + "]");
        }
        if (children) {
            for (std::size_t i = 0; i < children->size(); ++i)
                BuildObject((*children)[i], t, scene,
                            path + ".children[" + std::to_string(i) + "]");
        }
        return o;
    }

    // Must follow the last BuildObject call, because a field may refer to an object or component
    // that stands later in the description.
    void LoadFields() {
        for (auto& p : pending_) {
            Component* c = p.component.Get();
            if (!c) continue;
            const ComponentType* type = ComponentRegistry::TypeOf(*c);
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                const FieldInfo* f = type ? type->FindField(it.key()) : nullptr;
                // An unknown field costs only a warning and the rest still load, whereas a value
                // that cannot be loaded gives up the whole build.
                if (!f) {
                    Log::Warning("Unknown field '" + it.key() + "' of component " + c->TypeName());
                    continue;
                }
                try {
                    f->load(*c, it.value(), reader_);
                } catch (const std::exception& e) {
                    // An exception of another kind than FieldValueError is turned into a LoadError
                    // as well. The stored path already ends in the fields key, giving for example
                    // objects[0].components[1].fields.speed.
                    throw LoadError(p.path + "." + it.key(), e.what());
                }
            }
        }
    }

    std::vector<SceneObject*> built;

  private:
    // Creates the component at once but only queues its fields. A type that cannot be created is
    // logged and skipped, so the rest of the scene still loads; a member of the wrong kind throws
    // and ends the build.
    void BuildComponent(SceneObject& o, const json& cj, const std::string& path) {
        if (!cj.is_object()) throw LoadError(path, "a component must be a JSON object");
        std::string typeName = StringMember(cj, "type", path).value_or("");
        std::optional<std::string> id = StringMember(cj, "id", path);
        auto enabled = cj.find("enabled");
        if (enabled != cj.end() && !enabled->is_null() && !enabled->is_boolean())
            throw LoadError(path + ".enabled",
                            std::string("expected a boolean, not ") + enabled->type_name());
        auto fields = cj.find("fields");
        if (fields != cj.end() && !fields->is_null() && !fields->is_object())
            throw LoadError(path + ".fields",
                            std::string("expected an object, not ") + fields->type_name());
        auto component = ComponentRegistry::Create(typeName);
        if (!component) {
            Log::Error(UnknownTypeMessage(typeName, o.Name(), source_));
            return;
        }
        WarnUnknownKeys(cj, kComponentKeys, source_,
                        "component " + typeName + " of object '" + o.Name() + "'");
        // Taken before the pointer is moved into the object, since the id table and the queued
        // handle still need the address.
        Component* raw = component.get();
        o.AddComponent(std::move(component));
        if (id) reader_.byId[*id] = raw;
        if (enabled != cj.end() && enabled->is_boolean()) {
            // Only a Behaviour can be switched off; on another component the key is accepted
            // without effect.
            if (auto* b = dynamic_cast<Behaviour*>(raw)) b->SetEnabled(enabled->get<bool>());
        }
        if (fields != cj.end() && fields->is_object())
            pending_.push_back({Handle<Component>(raw), &*fields, path + ".fields"});
    }

    HierarchyReader& reader_;
    std::string source_;  // the file the description came from, for messages; may be empty
    std::vector<PendingFields> pending_;
};

// Walks a description the way Builder does, collecting problems instead of building.
class DescriptionChecker final : public RefReader {
  public:
    DescriptionChecker(std::string source, std::vector<std::string>& errors,
                       std::vector<std::string>& warnings)
        : source_(std::move(source)), errors_(errors), warnings_(warnings) {}

    // No scene objects are made while checking, so references resolve to null. Handle fields take
    // that without an error, which means a check does not tell whether an id exists.
    Object* Read(const json&) override { return nullptr; }

    void CheckObject(const json& j, const std::string& path) {
        if (!j.is_object()) {
            errors_.push_back(SourcePrefix(source_) + path +
                              ": an object description must be a JSON object");
            return;
        }
        std::string label = ObjectLabel(j);
        for (const std::string& problem : UnknownKeys(j, kObjectKeys))
            warnings_.push_back(SourcePrefix(source_) + label + ": " + problem);
        std::string name = j.value("name", std::string("Object"));
        if (auto cs = j.find("components"); cs != j.end() && cs->is_array())
            for (const json& cj : *cs) CheckComponent(cj, name);
        if (auto children = j.find("children"); children != j.end() && children->is_array()) {
            // A child's path starts afresh from this object's label: the second child of Ship is
            // called object 'Ship' child 1.
            std::size_t i = 0;
            for (const json& child : *children)
                CheckObject(child, label + " child " + std::to_string(i++));
        }
    }

  private:
    // Loads the fields into a sample component that is dropped on return, so bad values are found
    // by the same codecs as in a real load.
    void CheckComponent(const json& cj, const std::string& objectName) {
        std::string typeName = cj.is_object() && cj.contains("type") && cj["type"].is_string()
                                   ? cj["type"].get<std::string>()
                                   : std::string();
        const ComponentType* type = ComponentRegistry::Find(typeName);
        // A type that is found but cannot be created is reported as unknown too, matching Builder,
        // which goes by the result of Create.
        auto sample = type ? ComponentRegistry::Create(typeName) : nullptr;
        if (!sample) {
            errors_.push_back(UnknownTypeMessage(typeName, objectName, source_));
            return;
        }
        std::string label = "component " + typeName + " of object '" + objectName + "'";
        for (const std::string& problem : UnknownKeys(cj, kComponentKeys))
            warnings_.push_back(SourcePrefix(source_) + label + ": " + problem);
        auto fields = cj.find("fields");
        if (fields == cj.end() || !fields->is_object()) return;
        std::vector<std::string> names;
        for (const FieldInfo* f : type->AllFields()) names.push_back(f->name);
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            const FieldInfo* f = type->FindField(it.key());
            if (!f) {
                warnings_.push_back(SourcePrefix(source_) + label + ": unknown field '" + it.key() +
                                    "'" + DidYouMean(it.key(), names));
                continue;
            }
            // A failure is recorded and the loop goes on, so one check can report several bad
            // values where a build stops at the first.
            try {
                f->load(*sample, it.value(), *this);
            } catch (const std::exception& e) {
                errors_.push_back(SourcePrefix(source_) + label + ": bad value for field '" +
                                  it.key() + "': " + e.what());
            }
        }
    }

    std::string source_;
    std::vector<std::string>& errors_;
    std::vector<std::string>& warnings_;
};

// Runs `build` with the lifecycle held back, then delivers the creation hooks of what it
// built. On any failure the objects built so far go again, without hooks, and the lifecycle is
// as before; false with `error` then.
template <class F>
bool BuildSuspended(Builder& builder, std::string* error, F&& build) {
    Engine& engine = Engine::Current();
    engine.SuspendLifecycle();
    try {
        build();
        builder.LoadFields();
    } catch (const std::exception& e) {
        engine.ResumeLifecycle({});
        // Walked backwards so that children are looked at before the root that takes them with it;
        // going forwards would reach pointers to objects already destroyed.
        for (auto it = builder.built.rbegin(); it != builder.built.rend(); ++it) {
            // Roots only: children go with them.
            SceneObject* o = *it;
            Transform* up = o->GetTransform()->Parent();
            // An object built below an existing parent counts as a root here, because that parent
            // is not among the built objects and has to stay.
            bool isRoot = !up || std::find(builder.built.begin(), builder.built.end(),
                                           up->Owner()) == builder.built.end();
            if (isRoot) engine.DestroyImmediate(o);
        }
        // Text that the caller's string already holds is kept.
        if (error && error->empty()) *error = e.what();
        return false;
    }
    // Stands outside the try block: the build is complete by now, and an exception thrown from
    // here reaches the caller without the objects being taken down.
    engine.ResumeLifecycle(builder.built);
    return true;
}

// The build of a single hierarchy, shared by Build and Instantiate. Without a parent the object
// goes into the active scene. The outside list is given only when cloning.
SceneObject* BuildWith(const json& object, Transform* parent, std::string* error,
                       const AssetResolver& assets,
                       const std::vector<std::weak_ptr<Object>>* outside) {
    Engine& engine = Engine::Current();
    HierarchyReader reader(assets, outside);
    Builder builder(reader);
    SceneObject* root = nullptr;
    bool ok = BuildSuspended(builder, error, [&] {
        root = builder.BuildObject(object, parent, &engine.ActiveScene(), "object");
    });
    // After a failure root may point at an object that the cleanup has destroyed, so null is
    // answered instead.
    return ok ? root : nullptr;
}

}  // namespace

// Replaces both hooks together, so a caller that wants to keep one has to pass it again.
void SceneLoader::SetAssetHooks(AssetWriter writer, AssetResolver resolver) {
    Hooks().writer = std::move(writer);
    Hooks().resolver = std::move(resolver);
}

bool SceneLoader::LoadSceneFile(const std::string& path, std::string* error,
                                const AssetResolver& assets) {
    std::string why;
    std::optional<json> scene = ReadJsonFile(path, why);
    if (!scene) {
        // Searching backwards from position 0 tests for a prefix. The choice hangs on the wording
        // of ReadJsonFile's message: if that changes, a file that cannot be opened is reported as
        // invalid JSON.
        if (error)
            *error = why.rfind("cannot open ", 0) == 0
                         ? "cannot open scene file " + path
                         : why + " (the scene file is not valid JSON)";
        return false;
    }
    std::string name = scene->is_object() ? scene->value("name", std::string()) : std::string();
    // A file without a name of its own lends its file name: Scenes/start.json gives start. Only
    // the part after the last dot is cut, so level.v2.json gives level.v2.
    if (name.empty()) {
        auto slash = path.find_last_of('/');
        name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    }
    bool ok = LoadSceneFrom(*scene, name, path, error, assets);
    // Comes after the load because LoadSceneFrom starts a new scene, and it is that one which
    // should carry the path.
    if (ok) Engine::Current().ActiveScene().path_ = path;
    return ok;
}

bool SceneLoader::LoadScene(const json& scene, const std::string& name, std::string* error,
                            const AssetResolver& assets) {
    return LoadSceneFrom(scene, name, {}, error, assets);
}

bool SceneLoader::LoadSceneFrom(const json& scene, const std::string& name,
                                const std::string& source, std::string* error,
                                const AssetResolver& assets) {
    // Tested before NewScene, so a description without an objects array leaves the current scene
    // alone. Errors found later come after the scene has been replaced, and the cleanup does not
    // undo that.
    if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) {
        if (error) *error = SourcePrefix(source) + "a scene needs an \"objects\" array";
        return false;
    }
    WarnUnknownKeys(scene, kSceneKeys, source, "scene");
    Engine& engine = Engine::Current();
    engine.NewScene(name);
    // The reader keeps a reference. Both choices are existing objects of the same type apart from
    // const, so the expression names one of them and makes no temporary.
    HierarchyReader reader(assets ? assets : Hooks().resolver, nullptr);
    Builder builder(reader, source);
    const json& objects = scene["objects"];
    // All roots go through one builder and one suspension, so a field in the first root can refer
    // to an object under the last. In return, one bad value takes down the roots already built.
    return BuildSuspended(builder, error, [&] {
        for (std::size_t i = 0; i < objects.size(); ++i)
            builder.BuildObject(objects[i], nullptr, &engine.ActiveScene(),
                                "objects[" + std::to_string(i) + "]");
    });
}

bool SceneLoader::Check(const json& description, bool isScene, const std::string& source,
                        std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    // The lists belong to the caller and may already hold entries, so the result depends only on
    // errors added by this call. Warnings do not make it false.
    const std::size_t before = errors.size();
    DescriptionChecker checker(source, errors, warnings);
    if (!isScene) {
        checker.CheckObject(description, "the template");
        return errors.size() == before;
    }
    if (!description.is_object() || !description.contains("objects") ||
        !description["objects"].is_array()) {
        errors.push_back(SourcePrefix(source) + "a scene needs an \"objects\" array");
        return false;
    }
    for (const std::string& problem : UnknownKeys(description, kSceneKeys))
        warnings.push_back(SourcePrefix(source) + "scene: " + problem);
    std::size_t i = 0;
    for (const json& o : description["objects"])
        checker.CheckObject(o, "object " + std::to_string(i++));
    return errors.size() == before;
}

SceneObject* SceneLoader::Build(const json& object, Transform* parent, std::string* error,
                                const AssetResolver& assets) {
    return BuildWith(object, parent, error, assets ? assets : Hooks().resolver, nullptr);
}

// Passing false turns references that leave the subtree into null unless the asset writer can name
// their target, since an index into a list in memory would mean nothing in a file.
json SceneLoader::Save(const SceneObject& root, const AssetWriter& assets) {
    HierarchyWriter writer(false, assets ? assets : Hooks().writer);
    MarkInside(root, writer);
    return SaveObject(root, writer);
}

// A clone is a save followed by a build, so only registered components and declared fields reach
// the copy. No error string is passed to the build: null is the caller's only sign that it failed.
SceneObject* SceneLoader::Instantiate(const SceneObject& original, Transform* parent,
                                      bool worldPositionStays) {
    if (original.IsDestroyed()) ThrowDestroyed(SceneObject::kTypeName);
    // Passing true keeps references to objects outside the original, as indexes into
    // writer.outside. The reader uses that same list, so the writer has to live until the build is
    // over.
    HierarchyWriter writer(true, Hooks().writer);
    MarkInside(original, writer);
    json description = SaveObject(original, writer);
    // Only the root is renamed: Ship becomes Ship(Clone), and its children keep their names.
    description["name"] = original.Name() + "(Clone)";
    if (worldPositionStays && parent) {
        // Written as world placement, then re-expressed below the new parent.
        const Transform* t = original.GetTransform();
        SceneObject* copy =
            BuildWith(description, nullptr, nullptr, Hooks().resolver, &writer.outside);
        if (!copy) return nullptr;
        // The copy was built as a root from the original's local values, so it first takes the
        // original's world position and rotation and only then goes below the parent.
        copy->GetTransform()->SetPosition(t->Position());
        copy->GetTransform()->SetRotation(t->Rotation());
        copy->GetTransform()->SetParent(parent, true);
        return copy;
    }
    return BuildWith(description, parent, nullptr, Hooks().resolver, &writer.outside);
}

SceneObject* Instantiate(const SceneObject& original, const Vector3& position,
                         const Quaternion& rotation, Transform* parent) {
    // Passes false because the position and rotation given here replace the copied placement
    // anyway.
    SceneObject* copy = SceneLoader::Instantiate(original, parent, false);
    if (!copy) return nullptr;
    // The build has already delivered the creation hooks, so they run before the copy is moved to
    // this position.
    copy->GetTransform()->SetPosition(position);
    copy->GetTransform()->SetRotation(rotation);
    return copy;
}

}  // namespace corvanta::platform::engine
