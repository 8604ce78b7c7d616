// A multipart/form-data body built up field by field for a POST web request: text fields and
// binary parts with a file name and content type, sent in the order they were added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::platform::engine {

class WebForm {
  public:
    // Used when a binary part is added without a file name or content type.
    static constexpr const char* kDefaultFileName = "file.dat";
    static constexpr const char* kDefaultMimeType = "application/octet-stream";

    struct Part {
        std::string name;
        std::vector<std::uint8_t> data;
        bool isFile = false;  // binary parts carry a file name and a content type
        std::string fileName;
        std::string mimeType;
    };

    void AddField(std::string name, std::string value);
    void AddBinaryData(std::string name, std::vector<std::uint8_t> data,
                       std::string fileName = kDefaultFileName,
                       std::string mimeType = kDefaultMimeType);

    const std::vector<Part>& Parts() const { return parts_; }
    bool Empty() const { return parts_.empty(); }

  private:
    std::vector<Part> parts_;
};

}  // namespace corvanta::platform::engine
