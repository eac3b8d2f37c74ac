// The client's inbound path on arbitrary bytes: WebSocket text frame -> Engine.IO packet -> Socket.IO
// packet -> payload unwrap (Base64, AES, JSON) -> the log line of the message.
//
// The first byte chooses how the rest is used:
//   even: the rest is a whole frame, as a server (or anyone in between) could send it;
//   odd:  the rest is the plaintext of an encrypted "res" message, so that the decrypted-JSON stage is
//         reached too (random bytes almost never decrypt with a valid padding).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/Cipher.h"
#include "wire/EngineIo.h"
#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"
#include "wire/Redact.h"
#include "wire/SocketIo.h"

namespace {

wire::PayloadCodec& Codec() {
    static wire::PayloadCodec codec = *wire::PayloadCodec::Create(wire::Encryption::On, wire::kDefaultKey, wire::kDefaultIv);
    return codec;
}

// What the client does with one frame; returns whether a message came out.
bool Inbound(std::string_view frame) {
    std::optional<wire::EioPacket> eio = wire::ParseEio(frame);
    if (!eio) return false;
    if (eio->type == wire::EioType::Open) return wire::ParseEioOpen(eio->data).has_value();
    if (eio->type != wire::EioType::Message) return false;
    std::optional<wire::SioPacket> sio = wire::ParseSio(eio->data);
    if (!sio || sio->type != wire::SioType::Event) return false;
    const nlohmann::json& arg = wire::FirstArgument(*sio);
    std::optional<nlohmann::json> plain = wire::PayloadCodec::Plain().Unwrap(arg);
    std::optional<nlohmann::json> message = Codec().Unwrap(arg);
    if (plain) (void)wire::RedactedText(*plain, 2);
    if (message) (void)wire::RedactedText(*message, 2);
    return message.has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        Inbound(rest);
        return 0;
    }
    std::optional<std::string> b64 = Codec().GetCipher()->Encrypt(rest);
    if (!b64) return 0;   // empty plaintext
    nlohmann::ordered_json arg;
    arg["data"] = *b64;
    const bool unwrapped = Inbound(wire::EncodeSioEvent("res", arg));
    // Whatever parses as a JSON object within the depth bound must come through the encrypted path.
    std::optional<nlohmann::json> direct = wire::ParseJson(rest);
    if (unwrapped != (direct && direct->is_object())) __builtin_trap();
    return 0;
}
