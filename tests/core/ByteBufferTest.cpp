// ByteBuffer encodings, byte for byte, and reads that run past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "core/ByteBuffer.h"

namespace corvanta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each value is written and then read back in the same order, since the encoding carries no type
// tags and a read in another order would cut the bytes at the wrong places.
TEST(ByteBuffer, EveryEncodingOnTheWireAndBack) {
    ByteBuffer w;
    w.WriteByte(0xab);
    w.WriteShort(0x1234);
    w.WriteInt(-2);
    w.WriteLong(0x0102030405060708LL);
    w.WriteFloat(1.5f);
    w.WriteDouble(-2.25);
    w.WriteString("hé");
    w.WriteBytes(Bytes{0, 1, 0});
    w.WriteBuffer(Bytes{9});
    // Integers and length prefixes go lowest byte first, while floats and doubles go highest byte
    // first. So -2, which is 0xfffffffe, becomes fe ff ff ff, but 1.5f, which is 0x3fc00000,
    // becomes 3f c0 00 00. The string length counts bytes and not characters: "hé" has length 3
    // because é takes two bytes in UTF-8.
    const Bytes expected = {
        0xab,                                            // byte
        0x34, 0x12,                                      // short, little-endian
        0xfe, 0xff, 0xff, 0xff,                          // int
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // long
        0x3f, 0xc0, 0x00, 0x00,                          // float 1.5, big-endian
        0xc0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // double -2.25, big-endian
        0x03, 0x00, 'h',  0xc3, 0xa9,                    // string: 2-byte length, UTF-8
        0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,        // bytes: 4-byte length
        0x01, 0x00, 0x00, 0x00, 0x09,                    // buffer
    };
    EXPECT_EQ(w.ToBytes(), expected);

    ByteBuffer r(expected);
    EXPECT_EQ(r.ReadByte(), 0xab);
    EXPECT_EQ(r.ReadShort(), 0x1234);
    EXPECT_EQ(r.ReadInt(), -2);
    EXPECT_EQ(r.ReadLong(), 0x0102030405060708LL);
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_EQ(r.ReadDouble(), -2.25);
    EXPECT_EQ(r.ReadString(), "hé");
    EXPECT_EQ(r.ReadBytes(), (Bytes{0, 1, 0}));
    EXPECT_EQ(r.ReadBuffer(), (Bytes{9}));
    // Nothing left over shows that the reads together consumed exactly what the writes produced.
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteBuffer, FloatBytesAreTheReverseOfIntBytes) {
    const float f = 3.1415926f;
    std::int32_t bits;
    // Copying the memory yields the float's bit pattern without the undefined behaviour of reading
    // it through an integer pointer.
    std::memcpy(&bits, &f, sizeof bits);
    ByteBuffer asFloat, asInt;
    asFloat.WriteFloat(f);
    asInt.WriteInt(bits);
    Bytes reversed = asInt.ToBytes();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(asFloat.ToBytes(), reversed);
    EXPECT_EQ(ByteBuffer(asFloat.ToBytes()).ReadFloat(), f);
}

TEST(ByteBuffer, ShortsAreAnsweredUnsigned) {
    ByteBuffer r(Bytes{0xff, 0xff});
    // The same bits read as a signed 16-bit value would be -1.
    EXPECT_EQ(r.ReadShort(), 65535);
}

// The string and bytes cases fail only after their length prefix has been decoded, so a position
// of 0 means that the prefix was given back too. For {5, 0, 'a'} the length is 5 while one byte
// remains.
TEST(ByteBuffer, BadReadsThrowAndLeaveThePositionAlone) {
    const struct {
        const char* name;
        Bytes data;
        std::function<void(ByteBuffer&)> read;
    } cases[] = {
        {"int from 3 bytes", {1, 2, 3}, [](ByteBuffer& b) { b.ReadInt(); }},
        {"string longer than the rest", {5, 0, 'a'}, [](ByteBuffer& b) { b.ReadString(); }},
        {"bytes longer than the rest", {9, 0, 0, 0, 1}, [](ByteBuffer& b) { b.ReadBytes(); }},
        {"negative bytes length", {0xff, 0xff, 0xff, 0xff}, [](ByteBuffer& b) { b.ReadBytes(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer b(c.data);
        EXPECT_THROW(c.read(b), std::out_of_range);
        EXPECT_EQ(b.Position(), 0u);
    }
    ByteBuffer w;
    // A 2-byte length can state at most 65535 bytes, so 70000 can't be encoded.
    EXPECT_THROW(w.WriteString(std::string(70000, 'x')), std::length_error);
    w.Close();
    EXPECT_THROW(w.WriteByte(1), std::logic_error);
}

}  // namespace
}  // namespace corvanta
