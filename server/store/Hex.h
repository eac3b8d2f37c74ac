#pragma once
// Bytes as lower-case hex text, two digits a byte: session tokens, digests and signatures.

#include <cstddef>
#include <string>

namespace server {

std::string Hex(const unsigned char* bytes, std::size_t n);

}  // namespace server
