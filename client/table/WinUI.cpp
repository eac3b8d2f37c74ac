/*
 * Shows the result of one finished game and has the table beneath cleared. OnAttached builds the
 * widgets, publishes the screen in Inst and registers it; OpenWinUI must come later, because it
 * writes to those widgets. It starts the countdown, updates the winners' chips from the message
 * and picks the win, loss or spectator wording. The countdown and both buttons end in Hide, which
 * takes effect once and destroys the node.
 */
#include "client/table/WinUI.h"

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/table/PlayUI.h"
#include "client/table/TableAds.h"
#include "client/table/SPlayer.h"
#include "client/table/TableNodes.h"
#include "engine/core/Audio.h"
#include "engine/core/Random.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {

using table_nodes::MakeButton;
using table_nodes::MakeImage;
using table_nodes::MakeText;

WinUI* WinUI::Inst = nullptr;

WinUI::WinUI(PlayUI& play) : play_(play) { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

void WinUI::Build() {
    UI = this;
    MakeImage(*this, "dim", "panel-dark", {}, size).GetImage()->raycast_target = true;   // blocks the table below
    MakeImage(*this, "panel", "panel", {0.0f, 20.0f, 0.0f}, {620.0f, 440.0f});
    resultTxt = &MakeText(*this, "result", "", {0.0f, 170.0f, 0.0f}, {600.0f, 60.0f}, 44.0f);
    resultTxt->bold = true;
    pic = &MakeImage(*this, "pic", "avatar-default", {0.0f, 70.0f, 0.0f}, {120.0f, 120.0f}).AddImage();
    icnChipsObj = &MakeImage(*this, "chipsIcon", "icon-chips", {-110.0f, -30.0f, 0.0f}, {50.0f, 50.0f});
    // Stays hidden until OpenWinUI has an amount to put beside it.
    icnChipsObj->SetActive(false);
    amountTxt = &MakeText(*this, "amount", "", {30.0f, -30.0f, 0.0f}, {260.0f, 50.0f}, 34.0f);
    countDownTxt = &MakeText(*this, "countdown", "", {0.0f, -95.0f, 0.0f}, {600.0f, 36.0f}, 22.0f);
    MakeButton(*this, "continue", "Continue", {-120.0f, -160.0f, 0.0f}, {200.0f, 60.0f}, [this] { OnUIClick("continue"); });
    MakeButton(*this, "exit", "Exit", {120.0f, -160.0f, 0.0f}, {200.0f, 60.0f}, [this] { OnUIClick("exit"); });
    coinParticalSys = &MakeImage(*this, "coins", "coin", {0.0f, 0.0f, 0.0f}, {40.0f, 40.0f}).AddParticles();
    yellowCrackers = &MakeImage(*this, "yellowCrackers", "cracker-yellow", {-300.0f, 200.0f, 0.0f}, {60.0f, 60.0f}).AddParticles();
    pinkCrackers = &MakeImage(*this, "pinkCrackers", "cracker-pink", {300.0f, 200.0f, 0.0f}, {60.0f, 60.0f}).AddParticles();
    // Keeps the effects still until a win: the crackers are then started with Play, the coins by a
    // single burst from EmitCoins.
    coinParticalSys->Stop();
    yellowCrackers->Stop();
    pinkCrackers->Stop();
}

WinUI::~WinUI() {
    // Another screen may have taken Inst since, so only this screen's own entry is cleared.
    if (Inst == this) Inst = nullptr;
}

void WinUI::OnAttached() {
    Build();
    Inst = this;
    alpha = 0.0f;
    engine::Tween::Fade(Handle(), 1.0f, kFadeSeconds);
    if (UIRegistry::Inst) {
        // These callbacks capture this, so Hide drops the subscription before it destroys the
        // node.
        registry_sub_ = UIRegistry::Inst->Add({.name = "WinUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !hidden_; },
                                               .click = [this](const std::string& button) { OnUIClick(button); },
                                               .state = [this] {
                                                   return JSONObject{{"result", ResultText()},
                                                                     {"amount", AmountText()},
                                                                     {"countdown", CountDownText()}};
                                               }});
    }
}

void WinUI::OpenWinUI(const JSONObject& data) {
    GS& gs = play_.GetGS();
    icnChipsObj->SetActive(true);
    // The countdown is two seconds shorter than WNRT: a value of 10 starts the text at 8.
    Start(TimerStart(gs._config.WNRT - 2));

    std::string names;
    bool local_winner = false;
    long long amount = 0;
    // A message that is not an object, or has no "user" array, names no winner: a seated local
    // player then reads "YOU LOSE".
    const auto users = data.is_object() ? data.find("user") : data.end();
    if (data.is_object() && users != data.end() && users->is_array()) {
        for (const JSONObject& element : *users) {
            if (!GS::HasKey(element, "si")) continue;
            SPlayer* seat = play_.FindSeat(GS::checkINTParseAndGetValue(element, "si", 0));
            if (!seat) continue;
            // Each winner's figure replaces the one before, so partners with 500 each show 500,
            // not 1000. A missing figure falls back to the boot amount.
            amount = GS::checkLONGParseAndGetValue(element, "userWinnerChips", gs._tableInfo.boot_amount);
            seat->_player.chips = GS::checkLONGParseAndGetValue(element, "chips", seat->_player.chips);
            seat->ShowPlayerChip();
            names += seat->_player.username + " ";
            // This picture lasts only for a spectator; with a local seat it is replaced below by
            // the player's own.
            if (amount > 0) pic->picture = seat->profilePic->GetImage()->picture;
            // A winner at a free table wins nothing and has still won the game.
            if (seat->isLocalUser()) local_winner = true;
        }
    }

    if (const SPlayer* local = play_.LocalSeat()) {
        pic->picture = local->profilePic->GetImage()->picture;
        if (local_winner) {
            PlaySFX(0);
            resultTxt->text = "YOU WIN";
            amountTxt->text = "+ " + GS::FormatNumber(amount);
            yellowCrackers->Play();
            pinkCrackers->Play();
            play_.GenerateBlastShower();
            // The delay is longer than the 0.3 s fade-in, so the coins do not burst while the
            // screen is still faint.
            engine::After(*this, 0.4, [this] { EmitCoins(); });
            // The win branch returns early, so it needs its own call to clear the table.
            play_.CleanPlay(true);
            return;
        }
        PlaySFX(1);
        resultTxt->text = "YOU LOSE";
        // The loss shown is the table's boot amount; the message is not consulted for it.
        amountTxt->text = "- " + GS::FormatNumber(gs._tableInfo.boot_amount);
    } else {
        PlaySFX(1);
        // Each name carries a trailing space, so two winners read "anna ben WON THE GAME".
        resultTxt->text = names + "WON THE GAME";
        amountTxt->text = "+ " + GS::FormatNumber(amount);
    }
    play_.CleanPlay(true);
}

// With 3 seconds the text shows 3, 2 and 1 for one real second each, then the screen hides. Zero
// or less skips the loop and hides it directly.
engine::Task WinUI::TimerStart(int seconds) {
    for (int t = seconds; t > 0; --t) {
        countDownTxt->text = "New game starting in " + std::to_string(t) + " seconds.";
        co_await engine::WaitReal(1.0);
    }
    Hide();
}

void WinUI::EmitCoins() { coinParticalSys->Emit(play_.GetRandom().Range(15, 20)); }

void WinUI::PlaySFX(int index) {
    // The bounds match the two entries of globalClips.
    if (!play_.GetGS().isSound || index < 0 || index > 1) return;
    play_.GetGS().GetAudio().Play("win", globalClips[index]);
}

void WinUI::OnUIClick(const std::string& button) {
    // The hidden_ test keeps a late second click from sending "leaveTable" again.
    if (hidden_ || (button != "continue" && button != "exit")) return;
    // This is the PlaySFX of GS, not the method above with its win and lose clips.
    play_.GetGS().PlaySFX(0);
    if (button == "exit") {
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
        play_.GetGS().SocketHandler_OnSocketEmit("leaveTable", OrderedJSON::object());
        table_ads::InterstitialWithChance(AdPolicy::kWinnerExitChance);
    } else {
        table_ads::SetBannerVisible(true);
    }
    Hide();
}

// Reached from the countdown and from the buttons; the flag makes later calls do nothing. Inst is
// cleared here already, so nobody finds a closing screen through it.
void WinUI::Hide() {
    if (hidden_) return;
    hidden_ = true;
    if (Inst == this) Inst = nullptr;
    registry_sub_.Reset();
    play_.ClearBlastShower();
    Destroy();
}

// These read the widgets directly, so they are valid only once Build has run.
std::string WinUI::ResultText() const { return resultTxt->text; }
std::string WinUI::AmountText() const { return amountTxt->text; }
std::string WinUI::CountDownText() const { return countDownTxt->text; }

}  // namespace client
