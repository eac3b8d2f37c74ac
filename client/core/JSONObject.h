#pragma once
// The client's two JSON value types.
//
// JSONObject is what the client reads: every server message, record and configuration is parsed into
// one (the wire codec's Unwrap and ParseJson produce exactly this type), and read with the GSHelpers
// access functions. Keys are kept sorted, so the text form of an object value lists them in that order.
//
// OrderedJSON is what the client writes: the protocol fixes the field order of every request (the
// envelope's en, did, token, data, and each request's own fields), and an insertion-ordered object
// keeps the order in which the sender added the fields. A received value converts to it directly
// (OrderedJSON forwarded(received_part);) when a handler passes part of a message on.
//
// Never read a received value with operator[] or at(): those insert or throw, and no JSON from outside
// may make the client throw. Use GSHelpers, or find()/is_*() checks.

#include <nlohmann/json.hpp>

namespace client {

using JSONObject = nlohmann::json;
using OrderedJSON = nlohmann::ordered_json;

}  // namespace client
