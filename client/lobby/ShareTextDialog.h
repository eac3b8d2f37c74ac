#pragma once
// Where the platform has no share sheet (the desktop), the text to share in a dialog of its own: the
// player reads it and copies it with one button ("copy": the system clipboard and a toast "Copied"),
// "close" closes. Clickable as "ShareTextDialog".

#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class ShareTextDialog : public engine::Node {
public:
    static ShareTextDialog* Inst;
    static ShareTextDialog& Open(engine::Node& parent, const std::string& text);

    explicit ShareTextDialog(std::string text);
    ~ShareTextDialog() override;

    void onBtnClick(const std::string& name);   // "copy", "close"
    const std::string& Text() const { return text_; }

    engine::Node* messageText = nullptr;

protected:
    void OnAttached() override;

private:
    std::string text_;
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
