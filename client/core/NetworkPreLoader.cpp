/*
 * Shows or hides an icon by comparing the connection flag with the node's own state every frame.
 * The parent node's scale and the icon's active flag follow the connection, while the icon's scale
 * belongs to the temporary hide, so neither undoes the other.
 */
#include "client/core/NetworkPreLoader.h"

#include "client/core/GS.h"
#include "engine/core/Node.h"

namespace client {

NetworkPreLoader* NetworkPreLoader::Inst = nullptr;

NetworkPreLoader::NetworkPreLoader(engine::Node& parent, GS& gs)
    : gs_(gs), node_(&parent.AddChild("NetworkPreLoader")), icon_(nullptr), tasks_(gs.GetLoop()) {
    Inst = this;
    // Top-right corner of the reference canvas; hidden until the connection is lost.
    node_->position = {engine::kReferenceWidth / 2 - 60, engine::kReferenceHeight / 2 - 60, 0};
    node_->size = {72, 72};
    node_->scale = {0, 0, 0};
    node_->receives_pointer = false;
    icon_ = &node_->AddChild("wifiIndicator");
    icon_->size = {64, 64};
    icon_->AddImage().picture = "wifi-off";
    icon_->SetActive(false);
    tasks_.EveryFrame([this] { Update(); });
}

NetworkPreLoader::~NetworkPreLoader() {
    // A newer instance may have taken over Inst; destroying an older one must not clear it.
    if (Inst == this) Inst = nullptr;
}

void NetworkPreLoader::Update() {
    const bool shown = IsShown();
    if (gs_.isSocketDisconnect && !shown) {
        node_->scale = engine::Vec3::One();
        icon_->SetActive(true);
    } else if (!gs_.isSocketDisconnect && shown) {
        node_->scale = {0, 0, 0};
        icon_->SetActive(false);
    }
}

void NetworkPreLoader::TemporaryHideIcon() {
    // Without the cancel, calls at 0 s and 3 s would bring the icon back at 5 s instead of 8 s.
    hide_task_.Cancel();   // a second call restarts the 5 s
    hide_task_ = tasks_.Start(HideIconFor(kTemporaryHideSeconds));
}

engine::Task NetworkPreLoader::HideIconFor(double seconds) {
    icon_->scale = {0, 0, 0};
    co_await engine::WaitReal(seconds);
    icon_->scale = engine::Vec3::One();
}

// Ignores the icon's scale, so Update still sees the indicator as shown during a temporary hide.
bool NetworkPreLoader::IsShown() const { return node_->scale.x != 0.0f && icon_->Active(); }

bool NetworkPreLoader::IconVisible() const { return IsShown() && icon_->scale.x != 0.0f; }

}  // namespace client
