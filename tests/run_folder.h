// The test process's own folder in the temporary directory, for every test
// that writes a file: runs side by side never meet in one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace test_files {

// Made at the first call and removed with what it holds when the process
// ends: "spriteblend_test_<random>", a name this process could create
// (creating a folder fails where one exists, so no two processes get the
// same). Empty when none can be made.
inline const std::filesystem::path& RunFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::error_code error;
      const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
      if (error) return;
      std::random_device device;
      for (int attempt = 0; attempt < 100; attempt++) {
        uint64_t name = static_cast<uint64_t>(device()) << 32 | device();
        std::filesystem::path candidate = temp / ("spriteblend_test_" + std::to_string(name));
        if (std::filesystem::create_directory(candidate, error)) {
          path = candidate;
          return;
        }
      }
    }
    ~Folder() {
      std::error_code error;
      if (!path.empty()) std::filesystem::remove_all(path, error);
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace test_files
