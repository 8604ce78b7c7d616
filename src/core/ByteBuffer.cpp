/*
 * Writes values to the end of a byte vector and reads them back from a separate position, pos_.
 * Integers and length prefixes go out lowest byte first, floats and doubles highest byte first.
 * Reads must follow the order and types of the writes, since no type marks are stored. Writes pass
 * through Put, PutLE or PutReversed and reads through Take, and these refuse to work once the
 * buffer is closed.
 */
#include "core/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace corvanta {

// Only the floating-point methods depend on this, because they reverse the bytes as they lie in
// memory; the integer methods use shifts.
static_assert(std::endian::native == std::endian::little,
              "the wire order of ByteBuffer assumes a little-endian host");

void ByteBuffer::CheckOpen() const {
    if (closed_) throw std::logic_error("ByteBuffer: the buffer is closed");
}

void ByteBuffer::Put(const void* p, std::size_t n) {
    CheckOpen();
    const auto* b = static_cast<const std::uint8_t*>(p);
    data_.insert(data_.end(), b, b + n);
}

void ByteBuffer::PutLE(std::uint64_t v, int bytes) {
    CheckOpen();
    // 0x1234 in two bytes is stored as 34 12.
    for (int i = 0; i < bytes; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteBuffer::PutReversed(const void* p, std::size_t n) {
    CheckOpen();
    const auto* b = static_cast<const std::uint8_t*>(p);
    // 1.0f lies in memory as 00 00 80 3F and is stored as 3F 80 00 00.
    for (std::size_t i = n; i > 0; --i) data_.push_back(b[i - 1]);
}

// Checks before it moves, so a failed read leaves pos_ where it was. The pointer leads into data_
// and is valid only until the next write or Close().
const std::uint8_t* ByteBuffer::Take(std::size_t n) {
    CheckOpen();
    if (n > Remaining()) {
        throw std::out_of_range("ByteBuffer: cannot read " + std::to_string(n) + " bytes, only " +
                                std::to_string(Remaining()) + " left");
    }
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
}

std::uint64_t ByteBuffer::TakeLE(int bytes) {
    const std::uint8_t* p = Take(static_cast<std::size_t>(bytes));
    std::uint64_t v = 0;
    // Starts at the highest byte: 34 12 becomes 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void ByteBuffer::WriteByte(std::uint8_t v) {
    PutLE(v, 1);
}
void ByteBuffer::WriteShort(std::uint16_t v) {
    PutLE(v, 2);
}
void ByteBuffer::WriteInt(std::int32_t v) {
    PutLE(static_cast<std::uint32_t>(v), 4);
}
void ByteBuffer::WriteLong(std::int64_t v) {
    PutLE(static_cast<std::uint64_t>(v), 8);
}
void ByteBuffer::WriteFloat(float v) {
    PutReversed(&v, sizeof v);
}
void ByteBuffer::WriteDouble(double v) {
    PutReversed(&v, sizeof v);
}

void ByteBuffer::WriteString(std::string_view v) {
    // Checked before anything is written, so a string that is too long leaves no stray prefix. The
    // limit of 65535 counts bytes, not characters.
    if (v.size() > 0xffff) {
        throw std::length_error("ByteBuffer.WriteString: " + std::to_string(v.size()) +
                                " bytes do not fit a 2-byte length");
    }
    PutLE(v.size(), 2);
    Put(v.data(), v.size());
}

void ByteBuffer::WriteBytes(std::span<const std::uint8_t> v) {
    // ReadBytes takes the length as a signed 32-bit number, so a larger one would come back
    // negative.
    if (v.size() > 0x7fffffff) throw std::length_error("ByteBuffer.WriteBytes: too many bytes");
    PutLE(v.size(), 4);
    Put(v.data(), v.size());
}

std::uint8_t ByteBuffer::ReadByte() {
    return static_cast<std::uint8_t>(TakeLE(1));
}
std::uint16_t ByteBuffer::ReadShort() {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(TakeLE(2)));
}
std::int32_t ByteBuffer::ReadInt() {
    return static_cast<std::int32_t>(TakeLE(4));
}
std::int64_t ByteBuffer::ReadLong() {
    return static_cast<std::int64_t>(TakeLE(8));
}

float ByteBuffer::ReadFloat() {
    std::uint8_t b[sizeof(float)];
    const std::uint8_t* p = Take(sizeof b);
    // Undoes PutReversed; memcpy then moves the bits into the float without breaking aliasing
    // rules.
    std::reverse_copy(p, p + sizeof b, b);
    float v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

double ByteBuffer::ReadDouble() {
    std::uint8_t b[sizeof(double)];
    const std::uint8_t* p = Take(sizeof b);
    std::reverse_copy(p, p + sizeof b, b);
    double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

std::string ByteBuffer::ReadString() {
    const std::size_t start = pos_;
    const auto n = static_cast<std::size_t>(TakeLE(2));
    if (n > Remaining()) {
        // Going back to the prefix keeps a failed read from consuming it, and the error then
        // counts the two length bytes on both sides.
        pos_ = start;
        Take(n + 2);  // throws with the sizes
    }
    const std::uint8_t* p = Take(n);
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::vector<std::uint8_t> ByteBuffer::ReadBytes() {
    const std::size_t start = pos_;
    const auto n = static_cast<std::int32_t>(TakeLE(4));
    // Has to come before the cast to size_t below, which would turn a negative length into a huge
    // one.
    if (n < 0) {
        pos_ = start;
        throw std::out_of_range("ByteBuffer.ReadBytes: negative length " + std::to_string(n));
    }
    if (static_cast<std::size_t>(n) > Remaining()) {
        pos_ = start;
        Take(static_cast<std::size_t>(n) + 4);  // throws with the sizes
    }
    const std::uint8_t* p = Take(static_cast<std::size_t>(n));
    return std::vector<std::uint8_t>(p, p + n);
}

void ByteBuffer::Close() {
    // Closing is final: later reads and writes throw std::logic_error, while a second Close() does
    // no harm.
    closed_ = true;
    data_.clear();
    data_.shrink_to_fit();
    pos_ = 0;
}

}  // namespace corvanta
