/*
 * Writes each byte as two digits, high half first, so 0x0A becomes "0a" and zero bytes give an
 * empty string.
 */
#include "server/store/Hex.h"

namespace server {

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace server
