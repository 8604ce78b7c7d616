/*
 * Keeps the table of named classes and carries out the host's field reads and method calls on
 * them. Classes are put into the table through DefineClass and filled by whoever defined them; an
 * AndroidJavaClass then finds one by name and keeps a shared reference. From there Call and the
 * Read template look members up by name. A failed lookup is logged and turned into an empty, zero
 * or null result, so callers need no error path.
 */
#include "platform/device/AndroidBridge.h"

#include <exception>

#include "platform/engine/Engine.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::device {
namespace {

// The class table, held by the engine so that each engine (and so each test) starts clean.
struct ClassTable final : engine::EngineSystem {
    void RunPhase(engine::FramePhase) override {}
    std::map<std::string, std::shared_ptr<JavaObject>> classes;
};

std::map<std::string, std::shared_ptr<JavaObject>>& Classes() {
    return engine::Engine::Current().Service<ClassTable>().classes;
}

// Indexed by the variant's active alternative, so the names must stay in the order of JavaValue's
// types: an int has index 2 and gives "int".
const char* KindName(const JavaValue& v) {
    static const char* names[] = {"void", "boolean", "int", "long", "double", "String", "Object"};
    return names[v.index()];
}

}  // namespace

const JavaValue* JavaObject::Field(const std::string& name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : &it->second;
}

const JavaMethod* JavaObject::Method(const std::string& name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
}

JavaValue AndroidJavaObject::Call(const std::string& method,
                                  const std::vector<JavaValue>& args) const {
    if (!object_) {
        engine::Log::Error("AndroidJavaObject: call of " + method + " on a released object");
        return {};
    }
    const JavaMethod* m = object_->Method(method);
    if (!m) {
        engine::Log::Error("AndroidJavaException: java.lang.NoSuchMethodError: no method " +
                           method + " in " + object_->ClassName());
        return {};
    }
    // An exception derived from std::exception stops here, so a throwing method looks to the host
    // like one that returned nothing.
    try {
        return (*m)(args);
    } catch (const std::exception& e) {
        engine::Log::Error("AndroidJavaException: " + object_->ClassName() + "." + method + ": " +
                           e.what());
        return {};
    }
}

namespace {

// T must be exactly the stored alternative, as nothing is converted: GetStaticInt on a field
// holding a std::int64_t logs "has type long" and gives the fallback 0.
template <class T>
T Read(const JavaObject* object, const std::string& field, T fallback) {
    if (!object) {
        engine::Log::Error("AndroidJavaObject: field " + field + " of a released object");
        return fallback;
    }
    const JavaValue* v = object->Field(field);
    if (!v) {
        engine::Log::Error("AndroidJavaException: java.lang.NoSuchFieldError: no field " + field +
                           " in " + object->ClassName());
        return fallback;
    }
    if (const T* t = std::get_if<T>(v)) return *t;
    engine::Log::Error("AndroidJavaException: field " + field + " of " + object->ClassName() +
                       " has type " + KindName(*v));
    return fallback;
}

}  // namespace

int AndroidJavaObject::GetStaticInt(const std::string& field) const {
    return Read<int>(object_.get(), field, 0);
}

std::string AndroidJavaObject::GetStaticString(const std::string& field) const {
    return Read<std::string>(object_.get(), field, "");
}

// A failed read wraps a null pointer, so the result is a handle whose Valid() is false; later
// calls on it log and return neutral values.
AndroidJavaObject AndroidJavaObject::GetStaticObject(const std::string& field) const {
    return AndroidJavaObject(Read<std::shared_ptr<JavaObject>>(object_.get(), field, nullptr));
}

int AndroidJavaObject::CallInt(const std::string& method,
                               const std::vector<JavaValue>& args) const {
    JavaValue v = Call(method, args);
    // A result of another kind becomes 0 with no log line from here, so 0 may also mean that the
    // call failed.
    if (const int* i = std::get_if<int>(&v)) return *i;
    return 0;
}

std::string AndroidJavaObject::CallString(const std::string& method,
                                          const std::vector<JavaValue>& args) const {
    JavaValue v = Call(method, args);
    if (const std::string* s = std::get_if<std::string>(&v)) return *s;
    return "";
}

AndroidJavaClass::AndroidJavaClass(const std::string& className) {
    object_ = AndroidBridge::FindClass(className);
    if (!object_)
        engine::Log::Error("AndroidJavaException: java.lang.ClassNotFoundException: " + className);
}

std::shared_ptr<JavaObject> AndroidBridge::DefineClass(const std::string& className) {
    // The index operator inserts a null entry for a new name, which the next line fills. An
    // existing class is returned as it is, with its members.
    auto& slot = Classes()[className];
    if (!slot) slot = std::make_shared<JavaObject>(className);
    return slot;
}

// Only the table's reference goes; handles already held keep the object alive and usable.
void AndroidBridge::RemoveClass(const std::string& className) {
    Classes().erase(className);
}

std::shared_ptr<JavaObject> AndroidBridge::FindClass(const std::string& className) {
    auto& classes = Classes();
    auto it = classes.find(className);
    return it == classes.end() ? nullptr : it->second;
}

}  // namespace corvanta::platform::device
