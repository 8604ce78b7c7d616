// Corvanta.ByteBuffer for the scripts: byte arrays travel as Lua strings.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "core/CoreLua.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

namespace {
// Accepts the signed and the unsigned range together: -1 and 65535 both become 65535 and so write
// the same value, while -32769 and 65536 throw.
std::uint16_t ShortOf(int v) {
    // Scripts write both signed and unsigned shorts; the wire keeps the low 16 bits.
    if (v < -32768 || v > 65535) {
        throw std::out_of_range("ByteBuffer.WriteShort: " + std::to_string(v) +
                                " does not fit 16 bits");
    }
    return static_cast<std::uint16_t>(v);
}
// Copies by length and not up to a terminator, so zero bytes inside the data survive; no bytes
// give an empty string.
std::string AsString(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
}  // namespace

// Offers New in two forms, one for an empty buffer and one over given bytes. WriteShort passes
// through ShortOf first, so a value out of range throws before the buffer is touched. ReadByte and
// ReadShort widen to int, and ReadLong converts to double, which represents whole numbers exactly
// up to 2^53 (9007199254740992) in magnitude. The reads that yield byte arrays go through
// AsString.
void RegisterLua_ByteBuffer(platform::lua::LuaState& state) {
    state.Module("Corvanta")
        .Class<ByteBuffer>("ByteBuffer")
        .Static("New", [] { return std::make_shared<ByteBuffer>(); })
        .Static("New",
                [](const std::vector<std::uint8_t>& data) {
                    // Held by shared_ptr, the same form in which SocketCommand passes a buffer to
                    // the script call.
                    return std::make_shared<ByteBuffer>(data);
                })
        .Method("WriteByte", [](ByteBuffer& b, std::uint8_t v) { b.WriteByte(v); })
        .Method("WriteShort", [](ByteBuffer& b, int v) { b.WriteShort(ShortOf(v)); })
        .Method("WriteInt", [](ByteBuffer& b, std::int32_t v) { b.WriteInt(v); })
        .Method("WriteLong", [](ByteBuffer& b, std::int64_t v) { b.WriteLong(v); })
        .Method("WriteFloat", [](ByteBuffer& b, float v) { b.WriteFloat(v); })
        .Method("WriteDouble", [](ByteBuffer& b, double v) { b.WriteDouble(v); })
        .Method("WriteString", [](ByteBuffer& b, const std::string& v) { b.WriteString(v); })
        .Method("WriteBytes",
                [](ByteBuffer& b, const std::vector<std::uint8_t>& v) { b.WriteBytes(v); })
        .Method("WriteBuffer",
                [](ByteBuffer& b, const std::vector<std::uint8_t>& v) { b.WriteBuffer(v); })
        .Method("ReadByte", [](ByteBuffer& b) { return static_cast<int>(b.ReadByte()); })
        .Method("ReadShort", [](ByteBuffer& b) { return static_cast<int>(b.ReadShort()); })
        .Method("ReadInt", [](ByteBuffer& b) { return b.ReadInt(); })
        .Method("ReadLong", [](ByteBuffer& b) { return static_cast<double>(b.ReadLong()); })
        .Method("ReadFloat", [](ByteBuffer& b) { return b.ReadFloat(); })
        .Method("ReadDouble", [](ByteBuffer& b) { return b.ReadDouble(); })
        .Method("ReadString", [](ByteBuffer& b) { return b.ReadString(); })
        .Method("ReadBytes", [](ByteBuffer& b) { return AsString(b.ReadBytes()); })
        .Method("ReadBuffer", [](ByteBuffer& b) { return AsString(b.ReadBuffer()); })
        .Method("ToBytes", [](ByteBuffer& b) { return AsString(b.ToBytes()); })
        .Method("Flush", [](ByteBuffer& b) { b.Flush(); })
        .Method("Close", [](ByteBuffer& b) { b.Close(); });
}

}  // namespace corvanta
