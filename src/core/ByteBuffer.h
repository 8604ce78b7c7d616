// The message builder and reader of the framework socket, used by scripts for payloads:
// integers little-endian, floats and doubles big-endian, strings with a 2-byte length and byte
// arrays with a 4-byte length. Built empty it writes; built over received bytes it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class ByteBuffer {
  public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    explicit ByteBuffer(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    void WriteByte(std::uint8_t v);
    void WriteShort(std::uint16_t v);
    void WriteInt(std::int32_t v);
    void WriteLong(std::int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    // Throws when the UTF-8 text is longer than a 2-byte length can say (65535 bytes).
    void WriteString(std::string_view v);
    void WriteBytes(std::span<const std::uint8_t> v);
    void WriteBuffer(std::span<const std::uint8_t> v) { WriteBytes(v); }

    // Reading past the end throws std::out_of_range; nothing is read then.
    std::uint8_t ReadByte();
    // Read as a signed 16-bit value, answered as unsigned.
    std::uint16_t ReadShort();
    std::int32_t ReadInt();
    std::int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    std::vector<std::uint8_t> ReadBytes();
    std::vector<std::uint8_t> ReadBuffer() { return ReadBytes(); }

    // Every byte written (or given) so far.
    std::vector<std::uint8_t> ToBytes() const { return data_; }
    void Flush() {}
    // Ends the buffer; every later read or write throws.
    void Close();
    bool IsClosed() const { return closed_; }

    std::size_t Size() const { return data_.size(); }
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return data_.size() - pos_; }

  private:
    void Put(const void* p, std::size_t n);
    void PutLE(std::uint64_t v, int bytes);
    void PutReversed(const void* p, std::size_t n);  // host (little-endian) order reversed
    const std::uint8_t* Take(std::size_t n);
    std::uint64_t TakeLE(int bytes);
    void CheckOpen() const;

    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;  // read position
    bool closed_ = false;
};

}  // namespace corvanta
