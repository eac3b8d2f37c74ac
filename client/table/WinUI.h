#pragma once
// The winner screen: made over the table when the server names the game's winners, for one game end.
// It tells the local player "YOU WIN" or "YOU LOSE" with the chips won or lost (a spectator reads the
// winners' names and "WON THE GAME"), celebrates a win, counts down to the next game and offers
// "continue" (stay) or "exit" (leave the table). Its countdown and both buttons destroy it.

#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"
#include "engine/core/Task.h"

namespace engine {
struct Image;
struct Text;
struct ParticleEmitter;
}  // namespace engine

namespace client {

class PlayUI;

class WinUI : public engine::Node {
public:
    static WinUI* Inst;                                // the open winner screen; null when none

    static constexpr double kFadeSeconds = 0.3;

    explicit WinUI(PlayUI& play);
    ~WinUI() override;

    void OpenWinUI(const JSONObject& data);
    engine::Task TimerStart(int seconds);              // the countdown to the next game
    void EmitCoins();
    void PlaySFX(int index);                           // 0 win, 1 loss
    void OnUIClick(const std::string& button);         // "continue", "exit"
    void Hide();                                       // destroys the screen

    std::string ResultText() const;
    std::string AmountText() const;
    std::string CountDownText() const;

    engine::Node* UI = nullptr;                        // the whole screen, faded in
    engine::Node* icnChipsObj = nullptr;
    engine::Image* pic = nullptr;
    engine::Text* resultTxt = nullptr;
    engine::Text* countDownTxt = nullptr;
    engine::Text* amountTxt = nullptr;
    engine::ParticleEmitter* coinParticalSys = nullptr;
    engine::ParticleEmitter* yellowCrackers = nullptr;
    engine::ParticleEmitter* pinkCrackers = nullptr;
    const char* globalClips[2] = {"win", "lose"};

protected:
    void OnAttached() override;

private:
    void Build();
    PlayUI& play_;
    bool hidden_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
