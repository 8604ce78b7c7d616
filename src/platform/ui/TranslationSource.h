// The UI toolkit's source of translated strings: an XML string table (format in docs/bundles.md)
// installed process-wide. Text fields and packages look their keys up here; without a table, or
// for a key it lacks, they keep the text they were authored with.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvanta::platform::ui {

class TranslationSource {
  public:
    // Reads a string table; false (and `error`, with the offset) when the XML is malformed or
    // its root holds no table. A later entry of the same name replaces an earlier one.
    bool LoadXml(std::string_view xml, std::string* error = nullptr);

    // The text of a key, or nothing.
    std::optional<std::string> Find(std::string_view key) const;
    // The text of a key, or `fallback`.
    std::string Translate(std::string_view key, std::string_view fallback = {}) const;
    std::size_t Size() const { return strings_.size(); }
    // The table's "lang" attribute ("" when absent).
    const std::string& Language() const { return language_; }

    // The installed table (main thread); null until one is installed.
    static std::shared_ptr<const TranslationSource> Current();
    static void Install(std::shared_ptr<const TranslationSource> source);
    // Removes the installed table (tests, a switch back to authored texts).
    static void Clear();

  private:
    std::unordered_map<std::string, std::string> strings_;
    std::string language_;
};

}  // namespace corvanta::platform::ui
