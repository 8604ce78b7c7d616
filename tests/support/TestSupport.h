// Shared test helpers: source and build folders, scratch folders.
#pragma once

#include <filesystem>
#include <string>

namespace corvanta::test {

std::filesystem::path SourceDir();
std::filesystem::path BuildDir();

// A fresh empty folder under the system temp folder, removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace corvanta::test
