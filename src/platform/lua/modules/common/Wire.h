// Protocol-buffer wire primitives shared by the pb and pbc modules: a bounds-checked reader over
// outside bytes and the appending writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace corvanta::platform::lua::modules::wire {

enum WireType { kVarint = 0, kBit64 = 1, kBytes = 2, kGroupStart = 3, kGroupEnd = 4, kBit32 = 5 };

// Deepest nesting of messages (or groups) a decoder follows; deeper input is refused.
inline constexpr int kMaxDepth = 100;

inline const char* WireName(int w) {
    static const char* const names[] = {"varint", "64bit", "bytes", "gstart", "gend", "32bit"};
    return w >= 0 && w < 6 ? names[w] : "unknown";
}

struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;

    bool AtEnd() const { return p >= end; }
    std::size_t Left() const { return static_cast<std::size_t>(end - p); }

    // At most ten bytes; false (cursor unchanged) when the input ends inside the varint or the
    // varint is longer than ten bytes.
    bool Varint(std::uint64_t& v) {
        if (p < end && *p < 0x80) {
            v = *p++;
            return true;
        }
        std::uint64_t r = 0;
        const std::uint8_t* q = p;
        for (int shift = 0; shift < 70; shift += 7) {
            if (q >= end) return false;
            const std::uint8_t b = *q++;
            r |= static_cast<std::uint64_t>(b & 0x7f) << (shift < 64 ? shift : 63);
            if (!(b & 0x80)) {
                v = r;
                p = q;
                return true;
            }
        }
        return false;
    }
    bool Fixed32(std::uint32_t& v) {
        if (Left() < 4) return false;
        v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        p += 4;
        return true;
    }
    bool Fixed64(std::uint64_t& v) {
        if (Left() < 8) return false;
        std::uint32_t lo = 0, hi = 0;
        Fixed32(lo);
        Fixed32(hi);
        v = static_cast<std::uint64_t>(hi) << 32 | lo;
        return true;
    }
    // Skips one value of wire type `w` whose tag (number `number`) was just read. Groups are
    // followed to their end tag, at most `depth` levels. False when the input does not hold it.
    bool Skip(int w, std::uint32_t number, int depth = kMaxDepth) {
        std::uint64_t v = 0;
        switch (w) {
            case kVarint:
                return Varint(v);
            case kBit64:
                if (Left() < 8) return false;
                p += 8;
                return true;
            case kBit32:
                if (Left() < 4) return false;
                p += 4;
                return true;
            case kBytes:
                if (!Varint(v) || v > Left()) return false;
                p += v;
                return true;
            case kGroupStart:
                if (depth <= 0) return false;
                for (;;) {
                    std::uint64_t tag = 0;
                    if (!Varint(tag)) return false;
                    const int tw = static_cast<int>(tag & 7);
                    const auto tn = static_cast<std::uint32_t>(tag >> 3);
                    if (tw == kGroupEnd) return tn == number;
                    if (!Skip(tw, tn, depth - 1)) return false;
                }
            default:
                return false;
        }
    }
};

inline void PutVarint(std::string& out, std::uint64_t v) {
    char buf[10];
    int n = 0;
    while (v >= 0x80) {
        buf[n++] = static_cast<char>(v | 0x80);
        v >>= 7;
    }
    buf[n++] = static_cast<char>(v);
    out.append(buf, n);
}
inline int VarintSize(std::uint64_t v) {
    int n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}
inline void PutFixed32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.append(b, 4);
}
inline void PutFixed64(std::string& out, std::uint64_t v) {
    PutFixed32(out, static_cast<std::uint32_t>(v));
    PutFixed32(out, static_cast<std::uint32_t>(v >> 32));
}
inline void PutTag(std::string& out, std::uint32_t number, int w) {
    PutVarint(out, static_cast<std::uint64_t>(number) << 3 | static_cast<unsigned>(w));
}

// A length-delimited value whose size is known only after its body is written: Begin leaves one
// byte for the length, End writes it (moving the body when the length needs more bytes).
inline std::size_t BeginLength(std::string& out) {
    out.push_back('\0');
    return out.size();
}
inline void EndLength(std::string& out, std::size_t bodyStart) {
    const std::uint64_t len = out.size() - bodyStart;
    if (len < 0x80) {
        out[bodyStart - 1] = static_cast<char>(len);
        return;
    }
    const int n = VarintSize(len);
    out.insert(bodyStart, static_cast<std::size_t>(n - 1), '\0');
    std::uint64_t v = len;
    for (int i = 0; i < n; ++i) {
        out[bodyStart - 1 + i] = static_cast<char>((v & 0x7f) | (i + 1 < n ? 0x80 : 0));
        v >>= 7;
    }
}

inline std::uint64_t ZigZag64(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
inline std::int64_t UnZigZag64(std::uint64_t v) {
    return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1));
}
inline std::uint32_t ZigZag32(std::int32_t v) {
    return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
inline std::int32_t UnZigZag32(std::uint32_t v) {
    return static_cast<std::int32_t>((v >> 1) ^ (~(v & 1) + 1));
}

inline std::uint32_t FloatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline std::uint64_t DoubleBits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
inline float BitsFloat(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double BitsDouble(std::uint64_t u) {
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

}  // namespace corvanta::platform::lua::modules::wire
