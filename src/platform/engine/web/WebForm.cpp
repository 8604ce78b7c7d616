/*
 * Collects form parts in order; WebRequest::BuildTransfer later turns each into a curl MIME part.
 */
#include "platform/engine/web/WebForm.h"

namespace corvanta::platform::engine {

void WebForm::AddField(std::string name, std::string value) {
    Part part;
    part.name = std::move(name);
    part.data.assign(value.begin(), value.end());
    parts_.push_back(std::move(part));
}

void WebForm::AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string fileName,
                            std::string mimeType) {
    Part part;
    part.name = std::move(name);
    part.data = std::move(data);
    part.isFile = true;
    // The default arguments cover only omitted values; an explicitly passed empty string gets its
    // default here, and likewise for the type.
    part.fileName = fileName.empty() ? kDefaultFileName : std::move(fileName);
    part.mimeType = mimeType.empty() ? kDefaultMimeType : std::move(mimeType);
    parts_.push_back(std::move(part));
}

}  // namespace corvanta::platform::engine
