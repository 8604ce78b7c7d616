/*
 * Finds the source and build folders through environment variables, falling back to the current
 * folder and its "build" subfolder, and manages scratch folders.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <random>

namespace corvanta::test {

std::filesystem::path SourceDir() {
    const char* s = std::getenv("CORVANTA_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::current_path();
}

std::filesystem::path BuildDir() {
    const char* s = std::getenv("CORVANTA_BUILD_DIR");
    return s ? std::filesystem::path(s) : SourceDir() / "build";
}

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        path_ = std::filesystem::temp_directory_path() /
                ("corvanta-test-" + std::to_string(rd()) + std::to_string(rd()));
        // False means the name already exists, so new random numbers are drawn.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace corvanta::test
