#pragma once
// A fresh folder under the system temporary folder, removed with everything in it when the object goes.

#include <filesystem>
#include <string_view>

namespace testsupport {

class TempDir {
public:
    // The folder's name is `prefix` and a unique suffix. Throws std::system_error when it cannot be made.
    explicit TempDir(std::string_view prefix = "spades-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
