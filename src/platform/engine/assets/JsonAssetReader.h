// Small readers for the JSON asset kinds (meshes, clips, controllers): each throws
// JsonAssetError with the path of the offending value ("states[2].transitions[0]: ...").
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/system/JsonNumber.h"
#include "platform/engine/system/JsonText.h"

namespace corvanta::platform::engine::json_asset {

class JsonAssetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Does not return, so the readers below can use the value right after their check. An empty
// `where` stands for the root and adds no prefix.
[[noreturn]] inline void Fail(const std::string& where, const std::string& why) {
    throw JsonAssetError(where.empty() ? why : where + ": " + why);
}

// Paths grow one step at a time: At("states", 2) gives "states[2]", and At of that with
// "transitions" gives "states[2].transitions".
inline std::string At(const std::string& where, std::string_view key) {
    return where.empty() ? std::string(key) : where + "." + std::string(key);
}

inline std::string At(const std::string& where, std::size_t index) {
    return where + "[" + std::to_string(index) + "]";
}

// `j` must be an object whose keys are all among `known`.
inline void Object(const nlohmann::json& j, std::initializer_list<std::string_view> known,
                   const std::string& where) {
    if (!j.is_object()) Fail(where, std::string("expected an object, not ") + j.type_name());
    // Refusing unknown keys makes a misspelt optional key an error instead of a silent fallback.
    // Only the first one found is reported.
    auto unknown = UnknownKeys(j, known);
    if (!unknown.empty()) Fail(where, unknown.front());
}

// Reads a required value: null or anything else JsonNumberTo refuses throws with its reason.
template <class T>
T Number(const nlohmann::json& j, const std::string& where) {
    T v{};
    std::string why;
    if (!JsonNumberTo(j, v, why)) Fail(where, why);
    return v;
}

// Reads an optional member. An absent key and an explicit null both give the fallback, but a value
// that is present must convert; a bad one throws instead of falling back. Bool, String and Array
// follow the same rule.
template <class T>
T Number(const nlohmann::json& object, std::string_view key, T fallback, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    return Number<T>(*it, At(where, key));
}

inline bool Bool(const nlohmann::json& object, std::string_view key, bool fallback,
                 const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    // Numbers and strings are not converted, so 1 or "true" is refused.
    if (!it->is_boolean()) Fail(At(where, key), "expected true or false");
    return it->get<bool>();
}

inline std::string String(const nlohmann::json& object, std::string_view key,
                          const std::string& fallback, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_string()) Fail(At(where, key), "expected a string");
    return it->get<std::string>();
}

// An array (empty when the key is absent).
inline const nlohmann::json& Array(const nlohmann::json& object, std::string_view key,
                                   const std::string& where) {
    // Shared and static because the function returns a reference. Otherwise the result refers into
    // `object`, which must outlive its use.
    static const nlohmann::json empty = nlohmann::json::array();
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return empty;
    if (!it->is_array()) Fail(At(where, key), "expected an array");
    return *it;
}

// Exactly `n` numbers (or one of `sizes` when given), as floats.
inline std::vector<float> Floats(const nlohmann::json& j, std::initializer_list<std::size_t> sizes,
                                 const std::string& where) {
    bool sized = false;
    if (j.is_array())
        for (std::size_t n : sizes) sized = sized || j.size() == n;
    // A value that is no array fails here too. With sizes 3 and 4, an array of two gives "expected
    // an array of 3 or 4 numbers".
    if (!sized) {
        std::string want;
        for (std::size_t n : sizes) want += (want.empty() ? "" : " or ") + std::to_string(n);
        Fail(where, "expected an array of " + want + " numbers");
    }
    std::vector<float> out;
    // Each element carries its index, so a bad second one is reported at "[1]" of the path.
    for (std::size_t i = 0; i < j.size(); ++i) out.push_back(Number<float>(j[i], At(where, i)));
    return out;
}

}  // namespace corvanta::platform::engine::json_asset
