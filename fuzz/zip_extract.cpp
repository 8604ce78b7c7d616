// Update archives: entry names and extraction into a folder. Nothing may land outside the
// target folder, whatever the archive holds; a name judged safe resolves below the folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/net/ZipArchive.h"
#include "resources/Zipper.h"

namespace fs = std::filesystem;
using corvanta::Zipper;
using corvanta::platform::net::ZipArchive;

namespace {

void CheckName(std::string_view name) {
    const auto path = ZipArchive::ResolveEntryPath("/out", name);
    if (path.has_value() != ZipArchive::IsSafeEntryName(name)) std::abort();
    if (!path) return;
    const std::string text = path->string();
    if (text != "/out" && text.rfind("/out/", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = [] {
        fs::path r = fs::temp_directory_path() / ("corvanta-fuzz-zip-" + std::to_string(getpid()));
        fs::remove_all(r);
        fs::create_directories(r);
        return r;
    }();
    if (size < 256) CheckName(std::string_view(reinterpret_cast<const char*>(data), size));

    const fs::path out = root / "out";
    std::string error;
    const bool ok =
        Zipper::ExtractMemory(std::vector<std::uint8_t>(data, data + size), out.string(), error);
    if (!ok && error.empty()) std::abort();
    // The target folder is the only thing below the root.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec))
        if (e.path() != out) std::abort();
    fs::remove_all(out, ec);
    return 0;
}
