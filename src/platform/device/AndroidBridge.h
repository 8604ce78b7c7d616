// The bridge to the Android side, as the host sees it: Java classes and objects reached by name,
// their static fields read and their methods called with plain values. On this machine there is
// no Java; classes are defined in process by the device stand-ins (AndroidActivity), so the host
// code runs the same calls it would run on a phone. Unknown classes, fields and methods log one
// error line and answer a neutral value, as a failed bridge call does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace corvanta::platform::device {

class JavaObject;

// A value crossing the bridge: nothing (void), bool, int, long, double, string or an object.
using JavaValue = std::variant<std::monostate, bool, int, std::int64_t, double, std::string,
                               std::shared_ptr<JavaObject>>;
using JavaMethod = std::function<JavaValue(const std::vector<JavaValue>& args)>;

// One Java class or instance: static fields, instance fields and methods by name.
class JavaObject {
  public:
    explicit JavaObject(std::string className) : className_(std::move(className)) {}
    const std::string& ClassName() const { return className_; }
    void SetField(const std::string& name, JavaValue value) { fields_[name] = std::move(value); }
    void SetMethod(const std::string& name, JavaMethod method) {
        methods_[name] = std::move(method);
    }
    const JavaValue* Field(const std::string& name) const;
    const JavaMethod* Method(const std::string& name) const;

  private:
    std::string className_;
    std::map<std::string, JavaValue> fields_;
    std::map<std::string, JavaMethod> methods_;
};

// A handle the host holds on a Java object; empty when the lookup failed. Dispose releases it.
class AndroidJavaObject {
  public:
    AndroidJavaObject() = default;
    explicit AndroidJavaObject(std::shared_ptr<JavaObject> object) : object_(std::move(object)) {}

    bool Valid() const { return object_ != nullptr; }
    void Dispose() { object_.reset(); }
    const std::shared_ptr<JavaObject>& Object() const { return object_; }

    // Calls a method; an error line and nothing when it does not exist or throws.
    JavaValue Call(const std::string& method, const std::vector<JavaValue>& args = {}) const;
    // Reads a field; the defaults below when it is missing or of another kind.
    int GetStaticInt(const std::string& field) const;
    std::string GetStaticString(const std::string& field) const;
    AndroidJavaObject GetStaticObject(const std::string& field) const;
    int CallInt(const std::string& method, const std::vector<JavaValue>& args = {}) const;
    std::string CallString(const std::string& method,
                           const std::vector<JavaValue>& args = {}) const;

  protected:
    std::shared_ptr<JavaObject> object_;
};

// A class by its name; empty (with one error line) when no such class is defined.
class AndroidJavaClass : public AndroidJavaObject {
  public:
    explicit AndroidJavaClass(const std::string& className);
};

// The classes the bridge knows, per engine (a new engine starts without any).
class AndroidBridge {
  public:
    // The engine's player class; its static "currentActivity" is the running activity.
    static constexpr const char* kPlayerClass = "com.corvanta.player.CorvantaPlayer";

    // The class of that name, defined on first use.
    static std::shared_ptr<JavaObject> DefineClass(const std::string& className);
    static void RemoveClass(const std::string& className);
    static std::shared_ptr<JavaObject> FindClass(const std::string& className);
};

}  // namespace corvanta::platform::device
