// How each kind of serialised field is written to and read from JSON. References to objects go
// through a RefWriter/RefReader so that a clone can remap references inside its hierarchy.
// A value of the wrong kind, or a number the field cannot hold, throws FieldValueError (the
// loader adds the field's path); null leaves a field as it is.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/math/Color.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/math/Vector4.h"
#include "platform/engine/scene/Object.h"
#include "platform/engine/system/JsonNumber.h"

namespace corvanta::platform::engine {

enum class FieldType {
    Bool,
    Int,
    Float,
    Double,
    String,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Color,
    Rect,
    Reference,
    List,
    Json
};

// Turns a referenced object into JSON (an id inside the written hierarchy, an outside object, or
// null).
class RefWriter {
  public:
    virtual ~RefWriter() = default;
    virtual nlohmann::json Write(const Object* object) = 0;
};

// Resolves what a RefWriter wrote; null when the target is unknown or gone.
class RefReader {
  public:
    virtual ~RefReader() = default;
    virtual Object* Read(const nlohmann::json& ref) = 0;
};

template <class M, class Enable = void>
struct FieldCodec;

class Component;
// For a component-typed reference that names a scene object: the object's first component that
// `matches`; null for anything else.
Component* ComponentOnObject(Object* object, bool (*matches)(const Component&));

// A field value that cannot be loaded.
class FieldValueError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace detail {
template <class T>
T Number(const nlohmann::json& j) {
    T v{};
    std::string why;
    if (!JsonNumberTo(j, v, why)) throw FieldValueError(why);
    return v;
}
// An array of exactly `sizes` numbers (one of the sizes given), as floats.
inline void CheckFloats(const nlohmann::json& j, std::initializer_list<std::size_t> sizes,
                        const char* what) {
    bool sized = false;
    if (j.is_array())
        for (std::size_t n : sizes) sized = sized || j.size() == n;
    if (!sized) throw FieldValueError(std::string("expected ") + what);
}
template <class V, int N>
nlohmann::json SaveFloats(const V& v) {
    nlohmann::json a = nlohmann::json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
}
template <class V, int N>
void LoadFloats(V& v, const nlohmann::json& j) {
    if (j.is_null()) return;
    if (!j.is_array())
        throw FieldValueError("expected an array of " + std::to_string(N) + " numbers");
    V read = v;
    for (int i = 0; i < N && i < static_cast<int>(j.size()); ++i) read[i] = Number<float>(j[i]);
    v = read;
}
}  // namespace detail

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_arithmetic_v<M>>> {
    static constexpr FieldType kType = std::is_same_v<M, bool>    ? FieldType::Bool
                                       : std::is_integral_v<M>    ? FieldType::Int
                                       : std::is_same_v<M, float> ? FieldType::Float
                                                                  : FieldType::Double;
    static nlohmann::json Save(const M& v, RefWriter&) { return v; }
    static void Load(M& v, const nlohmann::json& j, RefReader&) {
        if (j.is_null()) return;
        if constexpr (std::is_same_v<M, bool>) {
            if (j.is_boolean())
                v = j.get<bool>();
            else if (j.is_number())
                v = j.get<double>() != 0;
            else
                throw FieldValueError(std::string("expected a boolean, not ") + j.type_name());
        } else {
            if (j.is_boolean())
                v = static_cast<M>(j.get<bool>());
            else
                v = detail::Number<M>(j);
        }
    }
};

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_enum_v<M>>> {
    static constexpr FieldType kType = FieldType::Int;
    static nlohmann::json Save(const M& v, RefWriter&) { return static_cast<long long>(v); }
    static void Load(M& v, const nlohmann::json& j, RefReader&) {
        if (j.is_null()) return;
        v = static_cast<M>(detail::Number<std::underlying_type_t<M>>(j));
    }
};

template <>
struct FieldCodec<std::string> {
    static constexpr FieldType kType = FieldType::String;
    static nlohmann::json Save(const std::string& v, RefWriter&) { return v; }
    static void Load(std::string& v, const nlohmann::json& j, RefReader&) {
        if (j.is_null()) return;
        if (!j.is_string())
            throw FieldValueError(std::string("expected a string, not ") + j.type_name());
        v = j.get<std::string>();
    }
};

#define CORVANTA_FLOAT_CODEC(Type, N)                                    \
    template <>                                                          \
    struct FieldCodec<Type> {                                            \
        static constexpr FieldType kType = FieldType::Type;              \
        static nlohmann::json Save(const Type& v, RefWriter&) {          \
            return detail::SaveFloats<Type, N>(v);                       \
        }                                                                \
        static void Load(Type& v, const nlohmann::json& j, RefReader&) { \
            detail::LoadFloats<Type, N>(v, j);                           \
        }                                                                \
    };
CORVANTA_FLOAT_CODEC(Vector2, 2)
CORVANTA_FLOAT_CODEC(Vector3, 3)
CORVANTA_FLOAT_CODEC(Vector4, 4)
#undef CORVANTA_FLOAT_CODEC

// Quaternions are written as [x, y, z, w]; three numbers are read as Euler angles in degrees.
template <>
struct FieldCodec<Quaternion> {
    static constexpr FieldType kType = FieldType::Quaternion;
    static nlohmann::json Save(const Quaternion& q, RefWriter&) { return {q.x, q.y, q.z, q.w}; }
    static void Load(Quaternion& q, const nlohmann::json& j, RefReader&) {
        using detail::Number;
        if (j.is_null()) return;
        detail::CheckFloats(j, {3, 4}, "[x, y, z, w] or Euler angles [x, y, z]");
        if (j.size() == 3) {
            q = Quaternion::Euler(Number<float>(j[0]), Number<float>(j[1]), Number<float>(j[2]));
        } else {
            q = Quaternion{Number<float>(j[0]), Number<float>(j[1]), Number<float>(j[2]),
                           Number<float>(j[3])};
        }
    }
};

// Colours are written as [r, g, b, a]; an HTML colour string is read too ("#ff8800", "red").
template <>
struct FieldCodec<Color> {
    static constexpr FieldType kType = FieldType::Color;
    static nlohmann::json Save(const Color& c, RefWriter&) { return {c.r, c.g, c.b, c.a}; }
    static void Load(Color& c, const nlohmann::json& j, RefReader&) {
        using detail::Number;
        if (j.is_null()) return;
        if (j.is_string()) {
            Color::TryParseHtmlString(j.get<std::string>(), c);
            return;
        }
        detail::CheckFloats(j, {3, 4}, "[r, g, b, a], [r, g, b] or an HTML colour");
        c = Color{Number<float>(j[0]), Number<float>(j[1]), Number<float>(j[2]),
                  j.size() > 3 ? Number<float>(j[3]) : 1.0f};
    }
};

template <>
struct FieldCodec<Rect> {
    static constexpr FieldType kType = FieldType::Rect;
    static nlohmann::json Save(const Rect& r, RefWriter&) { return {r.x, r.y, r.width, r.height}; }
    static void Load(Rect& r, const nlohmann::json& j, RefReader&) {
        using detail::Number;
        if (j.is_null()) return;
        detail::CheckFloats(j, {4}, "[x, y, width, height]");
        r = Rect{Number<float>(j[0]), Number<float>(j[1]), Number<float>(j[2]),
                 Number<float>(j[3])};
    }
};

template <>
struct FieldCodec<nlohmann::json> {
    static constexpr FieldType kType = FieldType::Json;
    static nlohmann::json Save(const nlohmann::json& v, RefWriter&) { return v; }
    static void Load(nlohmann::json& v, const nlohmann::json& j, RefReader&) { v = j; }
};

class Transform;
// A transform field is written as a reference to its object (descriptions name objects by id);
// reading one back goes through ComponentOnObject.
const Object* TransformOwnerOf(const Transform* transform);

template <class T>
struct FieldCodec<Handle<T>> {
    static constexpr FieldType kType = FieldType::Reference;
    static nlohmann::json Save(const Handle<T>& h, RefWriter& refs) {
        if constexpr (std::is_same_v<T, Transform>) return refs.Write(TransformOwnerOf(h.Get()));
        return refs.Write(h.Get());
    }
    static void Load(Handle<T>& h, const nlohmann::json& j, RefReader& refs) {
        Object* o = refs.Read(j);
        T* t = dynamic_cast<T*>(o);
        if constexpr (std::is_base_of_v<Component, T> && !std::is_same_v<Component, T>) {
            // An object named where a component is wanted stands for its component of that type
            // (its Transform, say).
            if (!t && o)
                t = static_cast<T*>(ComponentOnObject(
                    o, [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }));
        }
        h = Handle<T>(t);
    }
};

template <class E>
struct FieldCodec<std::vector<E>> {
    static constexpr FieldType kType = FieldType::List;
    static nlohmann::json Save(const std::vector<E>& v, RefWriter& refs) {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& e : v) a.push_back(FieldCodec<E>::Save(e, refs));
        return a;
    }
    static void Load(std::vector<E>& v, const nlohmann::json& j, RefReader& refs) {
        if (j.is_null()) return;
        if (!j.is_array())
            throw FieldValueError(std::string("expected an array, not ") + j.type_name());
        std::vector<E> read;
        for (std::size_t i = 0; i < j.size(); ++i) {
            E value{};
            try {
                FieldCodec<E>::Load(value, j[i], refs);
            } catch (const FieldValueError& e) {
                throw FieldValueError("[" + std::to_string(i) + "]: " + e.what());
            }
            read.push_back(std::move(value));
        }
        v = std::move(read);
    }
};

}  // namespace corvanta::platform::engine
