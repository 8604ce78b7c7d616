// Reads of a received framework message: a script may read any mix of fields from any bytes.
// A read past the end throws and reads nothing; what is read never goes past the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/ByteBuffer.h"

using corvanta::ByteBuffer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes choose the reads; the rest is the message.
    const std::size_t ops = size ? data[0] % 16 : 0;
    if (size < 1 + ops) return 0;
    ByteBuffer buffer(std::span<const std::uint8_t>(data + 1 + ops, size - 1 - ops));
    for (std::size_t i = 0; i < ops; ++i) {
        const std::size_t before = buffer.Position();
        try {
            switch (data[1 + i] % 8) {
                case 0:
                    buffer.ReadByte();
                    break;
                case 1:
                    buffer.ReadShort();
                    break;
                case 2:
                    buffer.ReadInt();
                    break;
                case 3:
                    buffer.ReadLong();
                    break;
                case 4:
                    buffer.ReadFloat();
                    break;
                case 5:
                    buffer.ReadDouble();
                    break;
                case 6:
                    buffer.ReadString();
                    break;
                default:
                    buffer.ReadBytes();
                    break;
            }
        } catch (const std::out_of_range&) {
            if (buffer.Position() != before) std::abort();  // a failed read takes nothing
        }
        if (buffer.Position() > buffer.Size()) std::abort();
    }
    return 0;
}
