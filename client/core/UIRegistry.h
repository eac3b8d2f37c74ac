#pragma once
// Every screen, popup and overlay that has buttons, by name, with its one click handler.
//
// Each screen has one click handler that takes the pressed button's name ("leaderboard", "close"); the
// real buttons call it, and so does automation ({"cmd":"click","screen":"AlertUI","button":"leave"}),
// which makes every screen drivable by name exactly as a touch would. A screen registers when it is
// made and keeps the subscription; a popup registers when it opens and its subscription ends when its
// node is destroyed.
//
//   subs += UIRegistry::Inst->Add({.name = "Dashboard", .kind = UIKind::Screen,
//                                   .isOpen = [this] { return IsShown(); },
//                                   .click = [this](const std::string& b) { OnDashboardBtnClick(b); }});

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"

namespace client {

enum class UIKind { Screen, Popup, Overlay };

struct UIEntry {
    std::string name;                                    // "LoginUI", "AlertUI", "PlayerSearchingUI", ...
    UIKind kind = UIKind::Popup;
    std::function<bool()> isOpen;                        // shown now; empty: open while registered
    std::function<void(const std::string&)> click;       // the screen's click handler; empty: no buttons
    std::function<JSONObject()> state;                   // optional extra state for automation
};

class UIRegistry {
public:
    static UIRegistry* Inst;   // set by the constructor, cleared by the destructor

    UIRegistry();
    ~UIRegistry();
    UIRegistry(const UIRegistry&) = delete;
    UIRegistry& operator=(const UIRegistry&) = delete;

    // Several entries may share a name (two popups of one template); Find and Click take the newest.
    [[nodiscard]] engine::Subscription Add(UIEntry entry);

    const UIEntry* Find(std::string_view name) const;    // newest entry of that name, open or not
    bool IsOpen(const UIEntry& entry) const;
    std::vector<const UIEntry*> OpenEntries(UIKind kind) const;   // open ones of a kind, oldest first
    // Calls the newest *open* entry of that name with `button`. False when none is open or it has no
    // click handler.
    bool Click(std::string_view name, const std::string& button);

private:
    struct Slot {
        std::uint64_t id;
        UIEntry entry;
    };
    std::vector<Slot> slots_;
    std::uint64_t next_id_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace client
