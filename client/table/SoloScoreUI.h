#pragma once
// The score card: one line per seat number with a column per round and the total, a countdown line and
// a "continue" button. It belongs to the table screen (PlayUI::soloScore) and is hidden by shrinking it
// to nothing. The round result opens it with its countdown; the table's "score" button opens it without.

#include <optional>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"
#include "engine/core/Task.h"

namespace engine {
struct Text;
}

namespace client {

class PlayUI;
class SPlayer;

class SoloResultCell : public engine::Node {
public:
    explicit SoloResultCell(int rounds);

    void UpdatePlayerResult(SPlayer& seat, const JSONObject* element);   // element of "userPoint", or none
    void ResetResult();
    void SetRounds(int rounds);                       // rebuilds the texts: one per round, then the total

    engine::Text* playernameTxt = nullptr;
    std::vector<engine::Text*> scoreTexts;            // per round, the total last
    double count = 0;                                 // total of the shown round scores

protected:
    void OnAttached() override;

private:
    int rounds_;
    engine::Node* columns_ = nullptr;
};

class SoloScoreUI : public engine::Node {
public:
    explicit SoloScoreUI(PlayUI& play);
    ~SoloScoreUI() override;

    // data: the round result (nullptr from the "score" button); seconds: the countdown, -1 for none.
    void UpdateSoloScore(const JSONObject* data, float seconds);
    void SetuserData(const JSONObject& list);         // "userPoint": an array, element i for seat i
    void TimerStart();                                // one countdown step
    void OnHideScore();
    void OnUIClick(const std::string& button);        // "continue"
    void ResetResult();
    void SetRounds(int rounds);                       // the number of round columns (the table's totalRound)

    bool IsShown() const;
    std::string ContinueText() const;                 // the countdown line, "" while it is hidden
    bool ContinueButtonShown() const;

    std::vector<SoloResultCell*> soloPlayerlist;      // line i for seat i
    engine::Text* continueTxt = nullptr;
    engine::Node* continueBtn = nullptr;
    float _time = 0;                                  // seconds left in the countdown
    bool isWinner = false;                            // the game ends after this round

protected:
    void OnAttached() override;

private:
    void ArrangeLines();                               // partners together, by side
    void WriteCountdown();
    PlayUI& play_;
    engine::Node* continueTxtNode_ = nullptr;
    engine::TimerHandle timer_;
    engine::Subscription registry_sub_;
};

}  // namespace client
