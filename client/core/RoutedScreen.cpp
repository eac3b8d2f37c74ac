/*
 * Ties the scale of a node to the screen name broadcast by GS and enters the screen in the UI
 * registry if one exists at construction. Both subscriptions are kept as members because their
 * callbacks capture this object.
 */
#include "client/core/RoutedScreen.h"

#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "engine/core/Node.h"

namespace client {

RoutedScreen::RoutedScreen(engine::Node& node, std::string name, std::function<void()> onShow,
                           std::function<void(const std::string&)> click)
    : node_(&node), name_(std::move(name)), on_show_(std::move(onShow)) {
    if (GS::Inst) route_sub_ = GS::Inst->OnOpenUI.Subscribe([this](const std::string& screen) { OnOpenUI(screen); });
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{
            .name = name_, .kind = UIKind::Screen, .isOpen = [this] { return IsShown(); }, .click = std::move(click), .state = {}});
    }
}

// One non-zero axis is enough to count as shown.
bool RoutedScreen::IsShown() const { return node_->scale.x != 0.0f || node_->scale.y != 0.0f; }

void RoutedScreen::OnOpenUI(const std::string& screen) {
    if (screen != name_) {
        node_->scale = {0, 0, 0};
        return;
    }
    // The scale is set before the callback, so IsShown is already true inside it.
    node_->scale = engine::Vec3::One();
    if (on_show_) on_show_();
}

}  // namespace client
