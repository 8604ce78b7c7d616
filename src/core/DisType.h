// Why the framework socket lost its connection: a failure (Exception) or the peer closing it
// (Disconnect).
#pragma once

namespace corvanta {

enum class DisType { Exception = 0, Disconnect = 1 };

inline const char* DisTypeName(DisType type) {
    return type == DisType::Exception ? "Exception" : "Disconnect";
}

}  // namespace corvanta
