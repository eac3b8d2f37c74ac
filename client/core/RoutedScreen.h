#pragma once
// A screen routed by name through GS::OnOpenUI. It shows itself (scale 1) when its own name arrives and
// hides itself (scale 0) for any other name, so one name shows one screen and hides the rest, and a
// name no screen knows hides them all. The three screens ("LoginUI", "Dashboard", "PlayUI") each hold
// one, and with a click handler it also registers the screen in the UIRegistry for automation.
//
//   route_ = std::make_unique<RoutedScreen>(*node_, "Dashboard",
//       [this] { PreLoader::Inst->DisablePreloader(); GS::Inst->currentState = UIState::Dashboard; Refresh(); },
//       [this](const std::string& button) { OnDashboardBtnClick(button); });

#include <functional>
#include <string>

#include "engine/core/Broadcast.h"

namespace engine {
class Node;
}

namespace client {

class GS;

class RoutedScreen {
public:
    // `node` is the screen's top node (it stays active; only its scale changes). `onShow` runs after it
    // is shown, each time its name arrives. Needs GS::Inst.
    RoutedScreen(engine::Node& node, std::string name, std::function<void()> onShow = {},
                 std::function<void(const std::string&)> click = {});

    const std::string& Name() const { return name_; }
    bool IsShown() const;                                 // scale is not 0
    engine::Node& GetNode() const { return *node_; }

private:
    void OnOpenUI(const std::string& screen);

    engine::Node* node_;
    std::string name_;
    std::function<void()> on_show_;
    engine::Subscription route_sub_;
    engine::Subscription registry_sub_;
};

}  // namespace client
