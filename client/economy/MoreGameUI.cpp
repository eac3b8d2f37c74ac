/*
 * Fetches a list of games, keeps it and shows it as a popup of cells that open web addresses. The
 * request runs as a task whose callback replaces the stored list; a popup gets its own copy, so a
 * later answer does not disturb the cells on screen. The popup adds its cells one at a time in a
 * coroutine. Its Inst is set on attaching and cleared as soon as closing starts, so a new popup
 * can open while the old one is still fading.
 */
#include "client/economy/MoreGameUI.h"

#include <spdlog/spdlog.h>

#include "client/ads/AdsManager.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/net/FormRequest.h"
#include "engine/core/Device.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

MoreGamesList* MoreGamesList::Inst = nullptr;
MoreGameUI* MoreGameUI::Inst = nullptr;

namespace {

// Strips all quotes at both ends, not just one pair; quotes inside the text stay. A text made of
// quotes alone becomes empty.
std::string Unquoted(std::string text) {
    while (!text.empty() && text.front() == '"') text.erase(text.begin());
    while (!text.empty() && text.back() == '"') text.pop_back();
    return text;
}

// Undoes escaped slashes in an address: icons\/a.png becomes icons/a.png.
std::string NoBackslashes(std::string text) {
    std::erase(text, '\\');
    return text;
}

}  // namespace

MoreGamesList::MoreGamesList(GS& gs, WebClient& web, engine::Loop& loop) : gs_(gs), web_(web), tasks_(loop) { Inst = this; }

// The callback of a running request holds this, so the tasks are cancelled before the object goes.
MoreGamesList::~MoreGamesList() {
    tasks_.CancelAll();
    if (Inst == this) Inst = nullptr;
}

// Without a configured address nothing is sent and the present list stays. The task belongs to
// tasks_, which ties it to the life of this object.
void MoreGamesList::moreGameURL() {
    if (gs_._config.MORE_GAME_URL.empty()) return;
    FormFields form{{"game", gs_.GetSettings().moreGamesGameId}, {"det", "11"}, {"token", gs_.GetSettings().moreGamesToken}};
    tasks_.Start(DataSendToServer(gs_, web_, "moregame", std::move(form), [this](const JSONObject& data) { MoreGameDataSplit(data); }));
}

// A refused answer keeps the old list and does not count in answers. An accepted one without a
// "data" array does count, and empties the list. The new list is built aside and moved in whole at
// the end.
void MoreGamesList::MoreGameDataSplit(const JSONObject& data) {
    if (data.is_null() || !data.is_object() || GS::TextForm(data) == "null") return;
    if (GS::HasKey(data, "error") && GS::checkBOOLParseAndGetValue(data, "error", false)) return;
    const auto list = data.find("data");
    std::vector<MoreGames> games;
    if (list != data.end() && list->is_array()) {
        for (const JSONObject& e : *list) {
            games.push_back(MoreGames{Unquoted(GS::checkSTRINGParseAndGetValue(e, "name", "")),
                                      NoBackslashes(Unquoted(GS::checkSTRINGParseAndGetValue(e, "icon", ""))),
                                      NoBackslashes(Unquoted(GS::checkSTRINGParseAndGetValue(e, "link", "")))});
        }
    }
    _moreGames = std::move(games);
    ++answers;
}

void MoreGamesList::OpenMoreGames(engine::Node& parent) {
    if (_moreGames.size() < 2) {
        gs_.GetDevice().OpenUrl(gs_.GetSettings().storeLink);
        return;
    }
    if (MoreGameUI::Inst) return;
    parent.AddChild<MoreGameUI>("MoreGameUI", _moreGames);
}

MoreGameCell::MoreGameCell() { size = {250, 190}; }

// Call once per cell, as it adds the children and the button. The game is copied because the tap
// handler needs its address long after this call.
void MoreGameCell::Init(const MoreGames& game) {
    _game = game;
    AddImage().picture = "panel-light";
    _img = &AddChild<lobby::PictureWidget>("_img", engine::Vec2{110, 110}, "emblem");
    _img->position = {0, 22, 0};
    lobby::ShowReference(*_img, game.AppIconUrl, false);
    appName = &lobby::MakeText(*this, "appName", game.Appname, {0, -62}, {230, 40}, 22);
    appName->GetText()->color = engine::Color::FromRgba8(30, 30, 40);
    appName->GetText()->bold = true;
    AddButton().on_click = [this] { OnAppBtnClick(); };
}

void MoreGameCell::OnAppBtnClick() {
    if (!GS::Inst) return;
    GS::Inst->PlaySFX(0);
    GS::Inst->GetDevice().OpenUrl(_game.AppUrl);
}

MoreGameUI::MoreGameUI(std::vector<MoreGames> games) : games_(std::move(games)) {
    size = {engine::kReferenceWidth, engine::kReferenceHeight};
}

MoreGameUI::~MoreGameUI() {
    if (Inst == this) Inst = nullptr;
}

void MoreGameUI::OnAttached() {
    Inst = this;
    _BG = &lobby::MakeBlur(*this);
    engine::Node& panel = lobby::MakePanel(*this, "panel", {880, 560}, "MORE GAMES", 235, {600, 56}, 40);
    lobby::MakeButton(panel, "close", "X", {415, 255}, {56, 56}, engine::Color::FromRgba8(180, 40, 40),
                      [this] { OnUIClick("close"); }, "icon-close");
    _rectParent = &panel.AddChild("_rectParent");
    _rectParent->position = {0, -25, 0};
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "MoreGameUI",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { OnUIClick(b); },
                                                      .state = [this] { return AutomationState(); }});
    }
    if (GS::Inst) {
        GS::Inst->PlaySFX(5);
        GS::Inst->CustomeEvents("Moregames");
    }
    // The popup starts transparent so that the fade has something to show. The cells are added
    // while it runs: the second follows the first after 0.2 s, the fade takes 0.3 s.
    alpha = 0.0f;
    engine::Tween::Fade(Handle(), 1.0f, 0.3);
    Start(AddCells());
}

// Lays out at most six cells, three to a row. Game 4 has i % 3 = 1 and i / 3 = 1, so it stands at
// x = -280 + 280 = 0 and y = 105 - 215 = -110.
engine::Task MoreGameUI::AddCells() {
    for (std::size_t i = 0; i < games_.size() && i < 6; ++i) {
        auto& cell = _rectParent->AddChild<MoreGameCell>("MoreGameCell" + std::to_string(i));
        cell.position = {-280.0f + 280.0f * static_cast<float>(i % 3), 105.0f - 215.0f * static_cast<float>(i / 3), 0};
        cell.Init(games_[i]);
        cells.push_back(&cell);
        co_await engine::WaitReal(kCellSeconds);
    }
}

// Serves the popup's close button and the clicks sent through the registry. The index is checked
// against the cells made so far, so "game4" does nothing until the fifth cell has appeared. The
// digit test comes first because std::stoul throws on text without a number.
void MoreGameUI::OnUIClick(const std::string& str) {
    if (closing_ || !GS::Inst) return;
    if (str.rfind("game", 0) == 0) {
        const std::string rest = str.substr(4);
        if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return;
        const std::size_t i = std::stoul(rest);
        if (i < cells.size()) cells[i]->OnAppBtnClick();
        return;
    }
    if (str != "close") return;
    closing_ = true;
    if (Inst == this) Inst = nullptr;
    GS::Inst->PlaySFX(6);
    receives_pointer = false;
    // The steps are chained because both tweens work on this node: the fade ends, an ad may be
    // requested, the node shrinks, and only then is it destroyed.
    engine::Tween::Fade(Handle(), 0.0f, 0.3).OnComplete([this] {
        if (GS::Inst && GS::Inst->currentState != UIState::Play && AdsManager::Inst) {
            AdsManager::Inst->showInterstitialAdWithChance(AdPolicy::kScreenClosedChance);
        }
        engine::Tween::Scale(Handle(), 0.0f, 0.1).OnComplete([this] { Destroy(); });
    });
}

// "cells" holds what has been added so far and "games" the size of the whole list, so the two
// differ just after opening and for lists longer than six.
JSONObject MoreGameUI::AutomationState() const {
    JSONObject list = JSONObject::array();
    for (const MoreGameCell* c : cells) {
        list.push_back({{"name", lobby::GetText(c->appName)}, {"icon", c->_game.AppIconUrl}, {"link", c->_game.AppUrl}});
    }
    return JSONObject{{"cells", std::move(list)}, {"games", games_.size()}};
}

}  // namespace client
