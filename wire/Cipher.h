// AES-CBC with PKCS#7 padding, and standard Base64 with padding, for message payloads.
//
//   auto cipher = wire::Cipher::Create(settings.key, settings.iv, &error);   // nullopt: error says why
//   std::optional<std::string> b64 = cipher->Encrypt(R"({"en":"login"})");    // Base64 ciphertext
//   std::optional<std::string> text = cipher->Decrypt(*b64);                  // the plaintext again
//
// The key and the IV are ASCII text used byte for byte: a key of 16, 24 or 32 characters selects
// AES-128, AES-192 or AES-256; the IV has 16 characters and is the same for every message, so equal
// plaintexts give equal ciphertexts (the peer's protocol requires it).
//
// Threads: a Cipher reuses its OpenSSL contexts for every call and is therefore NOT thread-safe. Give
// each thread or strand its own copy; copying makes fresh contexts with the same key and IV.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

class Cipher {
public:
    // Validates the key (16/24/32 ASCII chars) and the IV (16 ASCII chars). Never throws.
    static std::optional<Cipher> Create(std::string_view key, std::string_view iv, std::string* error = nullptr);

    Cipher(const Cipher& other);
    Cipher& operator=(const Cipher& other);
    Cipher(Cipher&& other) noexcept;
    Cipher& operator=(Cipher&& other) noexcept;
    ~Cipher();

    // Base64 of the ciphertext of `plain` (any bytes; UTF-8 text in practice). Refuses empty input.
    std::optional<std::string> Encrypt(std::string_view plain, std::string* error = nullptr);
    // The plaintext bytes of a Base64 ciphertext. Refuses empty input, bad Base64, a length that is not
    // whole blocks, and bad padding (which is also what a wrong key usually produces).
    std::optional<std::string> Decrypt(std::string_view base64, std::string* error = nullptr);
    // The same into `plain`, whose buffer is reused: a reader of many messages allocates nothing per
    // message. On failure `plain` holds nothing of use.
    bool DecryptInto(std::string_view base64, std::string& plain, std::string* error = nullptr);

    int KeyBits() const;   // 128, 192 or 256

private:
    struct Impl;
    explicit Cipher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;   // null only in a moved-from Cipher, whose calls fail with a reason
};

// Standard alphabet, '=' padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Strict: the length must be a multiple of 4, only the alphabet is allowed, and '=' only as the last one
// or two characters. No whitespace is skipped. The empty text decodes to the empty string.
std::optional<std::string> Base64Decode(std::string_view text, std::string* error = nullptr);
bool Base64DecodeInto(std::string_view text, std::string& bytes, std::string* error = nullptr);   // reuses `bytes`

}  // namespace wire
