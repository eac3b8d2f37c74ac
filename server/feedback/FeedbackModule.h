// Players' feedback and the share bonus.
//
//   "userReview" {msg, rating}: the rating 1..5 and a message of at most feedback_max_chars characters
//                (control characters dropped, line breaks kept as spaces), at most one per account
//                within feedback_interval_seconds; stored, then answered with an empty success.
//   "CFSB"       {}: the share bonus, share_bonus_chips paid at most once per account through the
//                ledger; answered {bonus, chips} (bonus 0 when it was paid before), with "UC" when paid.
#pragma once

#include <cstdint>
#include <memory>

#include "server/game/Module.h"

namespace server {

class FeedbackModule : public Module {
public:
    explicit FeedbackModule(Lobby& lobby);
    void Register(Router& router) override;

private:
    void Review(const RequestContext& request);
    void ShareBonus(const RequestContext& request);

    Lobby& lobby_;
};

std::unique_ptr<Module> MakeFeedbackModule(Lobby& lobby);

}  // namespace server
