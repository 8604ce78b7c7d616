// Language names to language codes, read on first use from the built-in text resource
// "GoogleLanguageMap": one "name,code" pair per line.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvanta {

class GoogleLanguageMap {
  public:
    GoogleLanguageMap() = delete;

    // Entries in the order of the resource; a name given twice keeps its first place and takes
    // the later code.
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // Loads the map when it is not loaded yet (an absent resource gives an empty map and one
    // warning) and answers it.
    static const Entries& GetMap();
    // The code of a language name: the exact name first, then the first name that contains the
    // query or is contained in it, then the first name with spaces one of whose words the query
    // contains. Only consults a map GetMap has loaded.
    static std::optional<std::string> Get(const std::string& name);
    // Whether `code` is the code of some language of the map.
    static bool HasCode(const std::string& code);

    // Forgets the map so the next GetMap reads the resource again (a new game folder).
    static void Reset();
};

}  // namespace corvanta
