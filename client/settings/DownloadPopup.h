#pragma once
// The update prompt, opened by the connection manager instead of connecting when the configuration's
// required version ("av", compared per component) is above the build's and "avfd" is set. The message:
// "We are aware of issues for players who upgraded to android <av>, please upgrade to new version to enjoy
// crash-free experiences.". "update" opens the store page (GS::androidAppLink) through OpenUrl; "close"
// closes it (sound 6, the panel shrinks and the prompt fades out over 0.5 s, then it goes). Opening: sound
// 5, fade in and scale in over 0.5 s. A popup, destroyed on close; a new configuration closes an open one.
// Automation: "DownloadPopup" with "update" and "close"; state section "update" {shown, required,
// installed, message}.

#include <string>

#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class DownloadPopup : public engine::Node {
public:
    static DownloadPopup* Inst;                  // the open prompt, null when none
    static DownloadPopup& Open(engine::Node& parent, const std::string& required_version);

    explicit DownloadPopup(std::string required_version);
    ~DownloadPopup() override;

    void OnUpdateApp();
    void onClose();
    void OnBtnClick(const std::string& name);    // "update", "close"
    static std::string MessageFor(const std::string& required_version);

    engine::Node* _UI = nullptr;
    engine::Node* panelRect = nullptr;
    engine::Node* msgText = nullptr;
    std::string required;

    static constexpr double kAnimSeconds = 0.5;

protected:
    void OnAttached() override;

private:
    bool closing_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
