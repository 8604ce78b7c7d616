/*
 * Parses an XML string table into a map, answers lookups from it, and holds one table as the
 * installed one for the process. A table is filled with LoadXml and shared as const through
 * Install. Current hands out a shared pointer, so a reader's table stays alive even if another is
 * installed meanwhile.
 */
#include "platform/ui/TranslationSource.h"

#include <pugixml.hpp>

namespace corvanta::platform::ui {
namespace {

std::shared_ptr<const TranslationSource>& Installed() {
    static std::shared_ptr<const TranslationSource> source;
    return source;
}

}  // namespace

bool TranslationSource::LoadXml(std::string_view xml, std::string* error) {
    pugi::xml_document doc;
    // No entity expansion beyond the predefined ones: pugixml does not fetch or expand DTDs.
    pugi::xml_parse_result result =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        if (error)
            *error = std::string("string table is not valid XML: ") + result.description() +
                     " at offset " + std::to_string(result.offset);
        return false;
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        if (error) *error = "string table has no root element";
        return false;
    }
    std::unordered_map<std::string, std::string> strings;
    for (pugi::xml_node node : root.children("string")) {
        const char* name = node.attribute("name").value();
        // Entries with a missing or empty name are skipped; a missing text is stored as an empty
        // string.
        if (!name || !*name) continue;
        strings[name] = node.text().get();
    }
    // The members change only after the checks have passed, so a failed load leaves the earlier
    // strings and language in place.
    strings_ = std::move(strings);
    language_ = root.attribute("lang").value();
    return true;
}

std::optional<std::string> TranslationSource::Find(std::string_view key) const {
    auto it = strings_.find(std::string(key));
    if (it == strings_.end()) return std::nullopt;
    return it->second;
}

std::string TranslationSource::Translate(std::string_view key, std::string_view fallback) const {
    auto found = Find(key);
    // A key stored with empty text counts as found, so the fallback is not used for it.
    return found ? *found : std::string(fallback);
}

std::shared_ptr<const TranslationSource> TranslationSource::Current() {
    return Installed();
}

void TranslationSource::Install(std::shared_ptr<const TranslationSource> source) {
    Installed() = std::move(source);
}

void TranslationSource::Clear() {
    Installed().reset();
}

}  // namespace corvanta::platform::ui
