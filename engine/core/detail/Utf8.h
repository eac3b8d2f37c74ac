#pragma once
// UTF-8 by code points, for text fields. Malformed bytes count as one code point each.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::detail {

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

inline std::size_t Utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += IsContinuation(c) ? 0 : 1;
    return n;
}

// The first `count` code points of `s`.
inline std::string Utf8Prefix(std::string_view s, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
            if (seen == count) return std::string(s.substr(0, i));
            ++seen;
        }
    }
    return std::string(s);
}

inline void Utf8PopBack(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if (!IsContinuation(c)) return;
    }
}

}  // namespace engine::detail
