#pragma once
// AES helpers with the client's key and vector, and the encrypted form request of the more-games
// service.
//
// AESEncrypt / AESDecrypt use GS's EncKeyString and EncIvString (AES-CBC, PKCS#7, Base64). They refuse
// an empty text ("plainText" / "cipherText") and a key or vector that cannot be used ("Key") with a log
// line and nullopt; the caller abandons what it was doing.
//
// DataSendToServer(gs, web, action, form, answer) is a timed task the caller starts in its own scope:
//   1. without internet reachability it ends; nothing is sent or reported;
//   2. the form gets the field method = "post" after the caller's fields;
//   3. it is POSTed (URL-encoded) to the configuration's MORE_GAME_URL;
//   4. an answer without error: the body is decrypted (always, whatever the connection's encryption),
//      every "<pre>" and "</pre>" is removed, the rest is parsed as JSON and handed to `answer`;
//   5. a failed request, a body that does not decrypt or parse: it ends with a log line.
// `action` is not used. An empty MORE_GAME_URL sends nothing; one that is a path ("/moregames") is taken
// on the server the configuration came from (ResolveServiceUrl).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/JSONObject.h"
#include "client/net/WebClient.h"
#include "engine/core/Task.h"

namespace client {

class GS;

std::optional<std::string> AESEncrypt(const GS& gs, std::string_view plainText);
std::optional<std::string> AESDecrypt(const GS& gs, std::string_view cipherText);

// The text left after decryption: "<pre>" and "</pre>" removed everywhere.
std::string StripPreMarkup(std::string text);

// `url` when it is a full address; a path is appended to the scheme, host and port of `config_url`.
std::string ResolveServiceUrl(const std::string& url, const std::string& config_url);

engine::Task DataSendToServer(GS& gs, WebClient& web, std::string action, FormFields form,
                              std::function<void(const JSONObject&)> answer);

}  // namespace client
