// A full disk that only the close reports, every buffered write having
// succeeded: the save fails and leaves no file. Host only: it writes through
// a symbolic link to the system's full device, which Wine has neither of.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "image/image_encoder.h"
#include "image/png_encoder.h"

using namespace codec_test;

namespace {

// The name is a link to the full device, so what the failure deletes is the
// link.
TEST(FullDisk, AtTheCloseGivesNoFile) {
  PngEncoderRegister();
  const std::filesystem::path device = "/dev/full";
  std::error_code error;
  ASSERT_TRUE(std::filesystem::exists(device, error)) << "the host has no /dev/full";
  const int32_t width = 4, height = 4, pitch = 16;
  std::vector<uint8_t> pixels(static_cast<size_t>(pitch * height), 0x5A);
  std::string path = TempFile("full.img");
  std::u16string name = Utf16(path);
  for (uint32_t format : {kImageFormatPng, kImageFormatBmp}) {
    std::filesystem::create_symlink(device, path, error);
    ASSERT_FALSE(error) << "a symbolic link to /dev/full: " << error.message();
    EXPECT_EQ(ImageEncoderEncode(name.c_str(), pixels.data(), format, width, height, pitch, 32, 0, 7, 32), 0)
        << "format " << format;
    EXPECT_FALSE(std::filesystem::is_symlink(path, error)) << "format " << format;
    std::filesystem::remove(path, error);
  }
  EXPECT_TRUE(std::filesystem::exists(device, error));
}

}  // namespace
