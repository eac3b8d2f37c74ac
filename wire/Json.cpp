#include "wire/Json.h"

#include <cstring>

#include <simdjson.h>

namespace wire {
namespace {

using Json = nlohmann::json;

// simdjson parses several times faster than nlohmann's own parser; the value is then built as
// nlohmann::json, which every reader of messages uses. Integers >= 0 become number_unsigned, as
// nlohmann's parser makes them.
Json Build(simdjson::dom::element element) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
        case Type::OBJECT: {
            simdjson::dom::object fields;
            if (element.get_object().get(fields) != simdjson::SUCCESS) return Json();
            Json value(Json::value_t::object);
            auto& object = value.get_ref<Json::object_t&>();
            for (simdjson::dom::key_value_pair field : fields) {
                // A key after the last one goes in at the end without a search, any other after one search.
                // A repeated key: the last wins.
                auto at = object.end();
                if (!object.empty() && !(std::string_view(object.rbegin()->first) < field.key)) {
                    at = object.lower_bound(field.key);
                    if (at != object.end() && at->first == field.key) {
                        at->second = Build(field.value);
                        continue;
                    }
                }
                object.emplace_hint(at, std::string(field.key), Build(field.value));
            }
            return value;
        }
        case Type::ARRAY: {
            simdjson::dom::array items;
            if (element.get_array().get(items) != simdjson::SUCCESS) return Json();
            Json value(Json::value_t::array);
            auto& array = value.get_ref<Json::array_t&>();
            array.reserve(items.size());
            for (simdjson::dom::element item : items) array.push_back(Build(item));
            return value;
        }
        case Type::STRING: return Json(std::string(element.get_string().value_unsafe()));
        case Type::INT64: {
            const std::int64_t v = element.get_int64().value_unsafe();
            return v >= 0 ? Json(static_cast<std::uint64_t>(v)) : Json(v);
        }
        case Type::UINT64: return Json(element.get_uint64().value_unsafe());
        case Type::DOUBLE: return Json(element.get_double().value_unsafe());
        case Type::BOOL: return Json(element.get_bool().value_unsafe());
        case Type::NULL_VALUE: return Json(nullptr);
    }
    return Json();
}

// simdjson reads up to SIMDJSON_PADDING bytes past the text; the text is copied into this per-thread
// buffer so that no allocation is needed per document.
std::string& Padded(std::string_view text) {
    thread_local std::string buffer;
    if (buffer.size() < text.size() + simdjson::SIMDJSON_PADDING) buffer.resize(text.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(buffer.data(), text.data(), text.size());
    return buffer;
}

// One parser per thread: a parser keeps its buffers between documents and must not be shared.
simdjson::dom::parser& Parser() {
    thread_local simdjson::dom::parser parser = [] {
        simdjson::dom::parser p;
        if (p.allocate(64 * 1024, kMaxJsonDepth) != simdjson::SUCCESS) {}   // parse() allocates again if this failed
        return p;
    }();
    return parser;
}

}  // namespace

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error) {
    simdjson::dom::element root;
    const std::string& padded = Padded(text);
    if (const auto code = Parser().parse(padded.data(), text.size(), false).get(root); code != simdjson::SUCCESS) {
        if (error) {
            *error = code == simdjson::DEPTH_ERROR ? "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                                                   : std::string("JSON text does not parse: ") + simdjson::error_message(code);
        }
        return std::nullopt;
    }
    return Build(root);
}

void FreeJson(nlohmann::json& value) {
    if (value.is_array()) {
        auto& items = value.get_ref<Json::array_t&>();
        for (Json& item : items) {
            if (item.is_structured()) FreeJson(item);
        }
        items.clear();
    } else if (value.is_object()) {
        auto& fields = value.get_ref<Json::object_t&>();
        for (auto& field : fields) {
            if (field.second.is_structured()) FreeJson(field.second);
        }
        fields.clear();
    }
    value = nullptr;   // an empty container's destructor has nothing to move
}

std::string DumpJson(const nlohmann::json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string DumpJson(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace wire
