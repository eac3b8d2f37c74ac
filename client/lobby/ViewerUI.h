#pragma once
// The watcher list of the table screen: a panel that slides in from the right with the names of the
// players watching the table. It belongs to the table screen, is hidden by scale 0 and never destroyed.
//
// It registers the dispatcher row "WatchingModeUserList": the reply's `data` array replaces the list
// (each element's "userName", default ""); unless the table's `backgroundCall` is set (the table's own
// 10-second refresh) the panel opens. Either way `backgroundCall` is cleared. The table reads
// totalcurrentViewer() every 2 s for its viewer count.
//
// Opening (InitUI): scale 1, sound 5, the rows rebuilt (ErrorText when the list is empty), the group fades
// in over 0.3 s (ease out-expo) while the panel slides to its place; buttons wait 0.3 s. "close"
// (OnUIBtnClick, sound 0): when fully open, sound 6, the first ad network's banner shown again, the panel
// slides back and the group fades out over 0.2 s, then scale 0; buttons wait 0.2 s.

#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class ViewerUI : public engine::Node {
public:
    static ViewerUI* Inst;

    explicit ViewerUI(bool& backgroundCall);   // the table screen's flag
    ~ViewerUI() override;

    void WatchingModeUserList(const JSONObject& data);
    std::string totalcurrentViewer() const { return std::to_string(spectatorList.size()); }
    void InitUI();
    void OpenViewerPanel();
    void OnUIBtnClick(const std::string& name);   // "close"
    void CloseUI();
    bool IsOpen() const { return scale.x == 1.0f; }
    JSONObject AutomationState() const;

    static constexpr double kOpenSeconds = 0.3;
    static constexpr double kCloseSeconds = 0.2;
    static constexpr float kRowHeight = 50.0f;

    engine::Node* _UI = nullptr;
    engine::Node* panelRect = nullptr;
    engine::Node* panelRectRef = nullptr;
    engine::Vec3 originalPos{};
    engine::Vec3 refPos{};
    bool isOriginal = false;                 // the two positions have been recorded
    engine::Node* ErrorText = nullptr;
    engine::Node* viewerParent = nullptr;    // the rows (content of a scroll list)
    std::vector<std::string> spectatorList;
    bool resetTap = false;

protected:
    void OnAttached() override;

private:
    bool& backgroundCall_;
    engine::SubscriptionSet subs_;
};

}  // namespace client
