// Numbers read from JSON documents (scenes, templates, game settings) into C++ arithmetic
// types. A document may hold any number; converting one that the type cannot hold is undefined,
// so it is refused with a reason instead.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace corvanta::platform::engine {

// Stores the number `j` in `out`; false with `why` (and `out` untouched) when `j` is not a
// number, is not finite, or lies outside the range of T. A fraction given for an integer is
// cut off, as a cast would.
template <class T>
bool JsonNumberTo(const nlohmann::json& j, T& out, std::string& why) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    using Limits = std::numeric_limits<T>;
    if (!j.is_number()) {
        why = "expected a number, not " + std::string(j.type_name());
        return false;
    }
    auto outOfRange = [&] {
        why = "the number " + j.dump() + " is out of range (" + std::to_string(Limits::lowest()) +
              " to " + std::to_string(Limits::max()) + ")";
        return false;
    };
    if constexpr (std::is_integral_v<T>) {
        if (j.is_number_unsigned()) {
            const auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(Limits::max())) return outOfRange();
            out = static_cast<T>(v);
        } else if (j.is_number_integer()) {
            const auto v = j.get<std::int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (v < static_cast<std::int64_t>(Limits::min()) ||
                    v > static_cast<std::int64_t>(Limits::max()))
                    return outOfRange();
            } else {
                if (v < 0 || static_cast<std::uint64_t>(v) > Limits::max()) return outOfRange();
            }
            out = static_cast<T>(v);
        } else {
            const double d = j.get<double>();
            if (!std::isfinite(d)) {
                why = "the number " + j.dump() + " is not finite";
                return false;
            }
            // Bounds as doubles: max() + 1 and min() - 1 are exact powers of two or near them.
            if (!(d > static_cast<double>(Limits::min()) - 1.0 &&
                  d < static_cast<double>(Limits::max()) + 1.0))
                return outOfRange();
            out = static_cast<T>(d);
        }
    } else {
        const double d = j.get<double>();
        if (!std::isfinite(d)) {
            why = "the number " + j.dump() + " is not finite";
            return false;
        }
        if (d < static_cast<double>(Limits::lowest()) || d > static_cast<double>(Limits::max())) {
            why = "the number " + j.dump() + " does not fit a " +
                  (sizeof(T) == sizeof(float) ? "float" : "double");
            return false;
        }
        out = static_cast<T>(d);
    }
    return true;
}

}  // namespace corvanta::platform::engine
