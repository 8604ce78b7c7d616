// The floor plan, checked: every quoted include of the tree must point at its own folder or at
// a folder that docs/architecture.md lets it include, unless the exceptions table names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// CORVANTA_SOURCE_DIR wins when it is set. Without it the working directory is taken, so the test
// must then be started at the root of the tree, because docs/architecture.md and the source
// folders are looked up from here.
fs::path SourceDir() {
    const char* dir = std::getenv("CORVANTA_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::current_path();
}

// A file that cannot be opened comes back as an empty string, not as an error. ReadPlan turns that
// into an empty plan, which TheFloorPlanIsReadable then reports.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines between the two markers.
std::vector<std::string> Section(const std::string& doc, const std::string& name) {
    std::vector<std::string> lines;
    std::size_t begin = doc.find("<!-- " + name + ":begin -->");
    std::size_t end = doc.find("<!-- " + name + ":end -->");
    // Missing or reversed markers give the same result as an empty section. The colon after the
    // name keeps "layering" from matching the markers of "layering-exceptions".
    if (begin == std::string::npos || end == std::string::npos || end < begin) return lines;
    // The text starts at the begin marker itself, so the first line returned is that marker. It
    // does no harm: it has no bars, so Cells returns nothing for it and ReadPlan skips it.
    std::istringstream in(doc.substr(begin, end - begin));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The back-quoted names of one table cell.
std::vector<std::string> Names(const std::string& cell) {
    std::vector<std::string> names;
    static const std::regex quoted("`([^`]+)`");
    for (std::sregex_iterator it(cell.begin(), cell.end(), quoted), end; it != end; ++it)
        names.push_back((*it)[1].str());
    return names;
}

// Splits at the bars and keeps the blanks: "| `core` | `platform` |" gives " `core` " and "
// `platform` ". Names later takes just the quoted part. A line without bars gives no cells.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream in(row);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) cells.push_back(cell);
    return cells;
}

// Both members use the spelling of PlanName, without "src/". The second half of an exception is
// the include as written in the source line, not the path it resolves to.
struct FloorPlan {
    std::map<std::string, std::vector<std::string>> allowed;   // folder -> folders it may include
    std::set<std::pair<std::string, std::string>> exceptions;  // (file, include)
};

FloorPlan ReadPlan(const std::string& doc) {
    FloorPlan plan;
    for (const std::string& row : Section(doc, "layering")) {
        std::vector<std::string> cells = Cells(row);
        if (cells.size() < 2) continue;
        std::vector<std::string> folder = Names(cells[0]);
        // A row counts only when its first cell holds exactly one quoted name, which drops a
        // header or a |---|---| line.
        if (folder.size() != 1) continue;
        // No names in the second cell means the folder may include only itself. If a folder has
        // two rows, the later one replaces the earlier.
        plan.allowed[folder[0]] = Names(cells[1]);
    }
    for (const std::string& row : Section(doc, "layering-exceptions")) {
        std::vector<std::string> cells = Cells(row);
        if (cells.size() < 2) continue;
        std::vector<std::string> file = Names(cells[0]);
        if (file.size() != 1) continue;
        for (const std::string& include : Names(cells[1]))
            plan.exceptions.insert({file[0], include});
    }
    return plan;
}

// The slash after the prefix matters: without that test "core" would also hold "corelib/A.h".
bool Under(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// The most specific folder of the plan that holds `path` ("platform/lua/LuaState.h" ->
// "platform/lua"); empty when none does.
std::string FolderOf(const FloorPlan& plan, const std::string& path) {
    std::string best;
    for (const auto& [folder, _] : plan.allowed) {
        if (Under(path, folder) && folder.size() > best.size()) best = folder;
    }
    return best;
}

// A repository path as the plan names it: sources without their "src/" prefix.
std::string PlanName(const fs::path& relative) {
    std::string s = relative.generic_string();
    // Asking rfind to search from position 0 tests the start only: "src/core/Base.cpp" becomes
    // "core/Base.cpp", while "tests/map/A.cpp" stays whole.
    if (s.rfind("src/", 0) == 0) return s.substr(4);
    return s;
}

struct Violation {
    std::string file, include, why;
};

// Resolves each quoted include to a file of the tree, then compares the folders of both ends. An
// include passes if it is found from the including file's own folder, is excepted, stays in its
// folder of the plan, or lands under an allowed folder.
std::vector<Violation> Check(const fs::path& root, const FloorPlan& plan) {
    // Where a quoted include is looked for, after the including file's own folder.
    const std::vector<fs::path> includeRoots = {root / "tests", root / "src", root / "apps/pack",
                                                root / "apps/corvanta", root / "apps"};
    static const std::regex includeLine(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<Violation> found;
    for (const char* top : {"src", "apps", "tests", "bench"}) {
        // The iterator throws on a missing folder, and the small tree of the last test has only
        // "src".
        if (!fs::exists(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const fs::path& file = entry.path();
            std::string ext = file.extension().string();
            // A template such as "Version.h.in" has the extension ".in", so its includes are
            // checked as well.
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in"))
                continue;
            std::string name = PlanName(fs::relative(file, root));
            std::string folder = FolderOf(plan, name);
            std::ifstream in(file);
            for (std::string line; std::getline(in, line);) {
                std::smatch m;
                if (!std::regex_search(line, m, includeLine)) continue;
                std::string include = m[1].str();
                if (fs::exists(file.parent_path() / include)) continue;  // beside the file
                fs::path target;
                for (const fs::path& r : includeRoots) {
                    // The first root that has the file wins, so a path present in both "tests" and
                    // "src" counts as the one in "tests".
                    if (fs::exists(r / include)) {
                        target = fs::relative(r / include, root);
                        break;
                    }
                }
                if (target.empty()) continue;  // generated or third-party
                std::string targetName = PlanName(target);
                // This has to come before the at() below, which would throw on an empty folder. It
                // also precedes the exceptions, so an exception cannot excuse a file whose folder
                // has no row.
                if (folder.empty()) {
                    found.push_back({name, include, "the file's folder is not in the table"});
                    continue;
                }
                if (plan.exceptions.count({name, include})) continue;
                // The most specific folders are compared: "platform/lua" and "platform/engine"
                // differ when both have rows, although they share a parent.
                if (FolderOf(plan, targetName) == folder) continue;
                const std::vector<std::string>& may = plan.allowed.at(folder);
                // An allowed name covers what lies beneath it: "platform" admits
                // "platform/engine/Engine.h".
                bool ok = std::any_of(may.begin(), may.end(), [&](const std::string& allowed) {
                    return Under(targetName, allowed);
                });
                if (!ok) found.push_back({name, include, folder + " may not include it"});
            }
        }
    }
    return found;
}

TEST(Layering, TheFloorPlanIsReadable) {
    FloorPlan plan = ReadPlan(ReadFile(SourceDir() / "docs/architecture.md"));
    ASSERT_FALSE(plan.allowed.empty()) << "docs/architecture.md has no layering table";
    for (const char* folder : {"platform/engine", "platform/lua", "core", "boot", "apps/corvanta"})
        EXPECT_TRUE(plan.allowed.count(folder)) << folder;
    // Every folder the table names exists, so the plan cannot drift from the tree.
    for (const auto& [folder, _] : plan.allowed) {
        fs::path path = SourceDir() / folder;
        // The table leaves out "src/", so "core" is found on this second try, while
        // "apps/corvanta" is found directly under the root.
        if (!fs::exists(path)) path = SourceDir() / "src" / folder;
        EXPECT_TRUE(fs::is_directory(path)) << folder << " is in the table but not in the tree";
    }
}

TEST(Layering, IncludesPointDownOnly) {
    FloorPlan plan = ReadPlan(ReadFile(SourceDir() / "docs/architecture.md"));
    std::vector<Violation> violations = Check(SourceDir(), plan);
    // Gathers the violations into one message, so a single run shows the whole list.
    std::string report;
    for (const Violation& v : violations)
        report += "  " + v.file + " includes \"" + v.include + "\": " + v.why + "\n";
    EXPECT_TRUE(violations.empty()) << "includes that climb or cross the floor plan:\n" << report;
}

TEST(Layering, ACheckOfAClimbingIncludeFails) {
    // The checker itself, on a small tree: the engine reaching into the host is refused, the
    // exception and the downward include are not.
    fs::path root = fs::temp_directory_path() / ("layering-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, since stale files could add
    // violations.
    fs::remove_all(root);
    fs::create_directories(root / "src/platform/engine");
    fs::create_directories(root / "src/core");
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // Check reads them.
    std::ofstream(root / "src/core/Manager.h") << "#pragma once\n";
    std::ofstream(root / "src/core/Base.cpp") << "#include \"platform/engine/Engine.h\"\n";
    std::ofstream(root / "src/platform/engine/Engine.h") << "#include \"core/Manager.h\"\n";
    // The same include as in Engine.h, but excepted for this file alone, which shows that an
    // exception does not spread to its neighbours.
    std::ofstream(root / "src/platform/engine/Engine.cpp") << "#include \"core/Manager.h\"\n";
    FloorPlan plan;
    plan.allowed["platform/engine"] = {};
    plan.allowed["core"] = {"platform"};
    plan.exceptions.insert({"platform/engine/Engine.cpp", "core/Manager.h"});
    std::vector<Violation> violations = Check(root, plan);
    // Removed before the assertions, because a failing ASSERT_EQ leaves the test at once and the
    // tree would stay behind.
    fs::remove_all(root);
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].file, "platform/engine/Engine.h");
    EXPECT_EQ(violations[0].include, "core/Manager.h");
}

}  // namespace
