#pragma once
// Analytics events. The push-and-analytics service proper belongs to the social services; the core
// needs only somewhere to send GS::CustomeEvents. JsonLinesAnalytics is the desktop stand-in: one
// JSON object a line, {"t": <unix seconds>, "event": name, "params": {...}}, appended to a file, with
// every key that could carry a token or say who the player is (token, e-mail, names, ids) left out.

#include <filesystem>
#include <fstream>
#include <string>

#include "client/core/JSONObject.h"

namespace client {

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void LogEvent(const std::string& name, const OrderedJSON& params) = 0;
};

class JsonLinesAnalytics : public Analytics {
public:
    explicit JsonLinesAnalytics(std::filesystem::path file);   // opened for appending on first use
    void LogEvent(const std::string& name, const OrderedJSON& params) override;
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    std::ofstream out_;
};

}  // namespace client
