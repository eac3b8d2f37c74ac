#pragma once
// The lost-connection indicator: a small icon that shows while GS::isSocketDisconnect is set. Checked
// every frame; TemporaryHideIcon hides the icon for 5 s (real time) around a deliberate disconnect.

#include "engine/core/Task.h"

namespace engine {
class Node;
}

namespace client {

class GS;

class NetworkPreLoader {
public:
    static NetworkPreLoader* Inst;   // set by the constructor, cleared by the destructor

    static constexpr double kTemporaryHideSeconds = 5.0;

    // Builds the indicator node "NetworkPreLoader" (icon child "wifiIndicator") as the last child of `parent`.
    NetworkPreLoader(engine::Node& parent, GS& gs);
    ~NetworkPreLoader();
    NetworkPreLoader(const NetworkPreLoader&) = delete;
    NetworkPreLoader& operator=(const NetworkPreLoader&) = delete;

    void TemporaryHideIcon();                 // icon scale 0, 5 s later back to 1

    bool IsShown() const;                     // the indicator shows (scale 1, icon active)
    bool IconVisible() const;                 // shown and the icon not temporarily hidden
    engine::Node& GetNode() const { return *node_; }
    engine::Node& wifiIndicator() const { return *icon_; }

private:
    void Update();
    engine::Task HideIconFor(double seconds);

    GS& gs_;
    engine::Node* node_;
    engine::Node* icon_;
    engine::TaskScope tasks_;
    engine::TaskHandle hide_task_;
};

}  // namespace client
