// The request envelope and the payload wrapping of the "req" and "res" events.
//
// A request is {"en", "did", "token", "data"} in that order. With encryption off the envelope (or, in
// the other direction, the server message) is the event's argument as it is. With encryption on the
// argument is {"data": "<Base64 of AES(compact JSON text)>"}, in both directions.
//
//   auto codec = wire::PayloadCodec::Create(wire::Encryption::On, key, iv, &error);
//   auto arg = codec->Wrap(wire::MakeRequestEnvelope("login", did, token, fields));
//   socket.Emit("req", *arg);
//   ...
//   std::optional<nlohmann::json> message = codec->Unwrap(payload, &error);   // nullopt: drop it, log error
//
// A PayloadCodec holds a Cipher and shares its rule: one per thread or strand (copies are fine).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "wire/Cipher.h"

namespace wire {

enum class Encryption { Off, On };

// {"en": en, "did": did, "token": token, "data": data}. A null `data` becomes {}: every request carries
// an object there, empty when it has no fields. The token is "" before the first login.
nlohmann::ordered_json MakeRequestEnvelope(std::string_view en, std::string_view did, std::string_view token,
                                           nlohmann::ordered_json data = nlohmann::ordered_json::object());

class PayloadCodec {
public:
    static PayloadCodec Plain();   // encryption off
    // Encryption On needs a valid key and IV (see Cipher::Create); Off ignores them.
    static std::optional<PayloadCodec> Create(Encryption mode, std::string_view key, std::string_view iv,
                                              std::string* error = nullptr);

    Encryption Mode() const { return cipher_ ? Encryption::On : Encryption::Off; }

    // The event argument that carries `message`: itself, or {"data": Base64 ciphertext of its compact
    // text}. Fails only when encryption fails.
    std::optional<nlohmann::ordered_json> Wrap(const nlohmann::ordered_json& message, std::string* error = nullptr);

    // The message inside an event argument. Encryption off: the argument itself. Encryption on: field
    // "data" in its text form (a JSON string's value, anything else printed) with every '"' at either
    // end stripped, then Base64-decoded, decrypted and parsed. Refused with a reason: an argument or
    // a result that is not a JSON object, a missing "data", bad Base64, a failed decryption, bad JSON.
    std::optional<nlohmann::json> Unwrap(const nlohmann::json& payload, std::string* error = nullptr);
    std::optional<nlohmann::json> Unwrap(nlohmann::json&& payload, std::string* error = nullptr);

    // Decrypts Base64 `text` and parses it as a JSON object; the inbound half of Unwrap for bodies
    // that arrive outside an event (the configuration answer, form answers). Fails when encryption is off.
    std::optional<nlohmann::json> DecryptJson(std::string_view text, std::string* error = nullptr);

    Cipher* GetCipher() { return cipher_ ? &*cipher_ : nullptr; }   // null when encryption is off

private:
    std::optional<Cipher> cipher_;
    std::string plain_;   // the decrypted text of the message being read, reused
};

}  // namespace wire
