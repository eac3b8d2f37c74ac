#pragma once
// The host's code popup over the table: opened by the table record of a private table at which the host
// sits alone, it shows the table's code with a button that copies and shares it.
//
// Opening: sound 5, the first ad network's banner hidden, the panel scales in and the background fades in
// over 0.5 s. Buttons ("copy", "close") play sound 0; "copy" runs the table's code share action (the
// `share` given at opening), "close" closes. Closing: sound 6, scale and fade out over 0.5 s, then the
// banner is shown again and the popup destroyed. The table closes it when it clears the table; a second
// player joining does not. Inst is cleared when the closing starts.

#include <functional>
#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class PlayerInvitation : public engine::Node {
public:
    static PlayerInvitation* Inst;

    static PlayerInvitation& Open(engine::Node& parent, const std::string& code, std::function<void()> share);

    PlayerInvitation(std::string code, std::function<void()> share);
    ~PlayerInvitation() override;

    void onBtnClick(const std::string& name);   // "copy", "close"
    void closeScreen();
    bool Closing() const { return closing_; }
    JSONObject AutomationState() const;

    static constexpr double kAnimSeconds = 0.5;

    engine::Node* codeText = nullptr;
    engine::Node* _blurBG = nullptr;
    engine::Node* popup = nullptr;

protected:
    void OnAttached() override;

private:
    std::string code_;
    std::function<void()> share_;
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
