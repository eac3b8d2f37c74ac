// Pictures made for tests, encoded with the reference libraries rather than the code under test.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// A JPEG of one colour, `width` x `height`, at `quality` (1..100).
std::string EncodeJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, int quality = 90);

}  // namespace testsupport
