/*
 * Answers the review and share bonus requests. Each handler takes what it needs from the request,
 * posts the database work to the store thread and sends the reply from a callback given to the
 * lobby's executor. The jobs capture plain copies and the connection id, not the request, because
 * they run after the handler has returned. Database errors travel back in a local Outcome struct,
 * to be logged there while the player gets a general message.
 */
#include "server/feedback/FeedbackModule.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "server/feedback/FeedbackStore.h"
#include "server/game/Wire.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"

namespace server {

namespace {

constexpr const char* kReview = "userReview";
constexpr const char* kShare = "CFSB";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "é" is the
// two bytes 0xC3 0xA9 and counts once.
std::size_t CountCharacters(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char ch : text) n += (ch & 0xC0) != 0x80;
    return n;
}

// Line breaks and tabs become spaces (CleanText would drop them and join the words), then the text is
// cleaned and trimmed.
std::string CleanMessage(const std::string& raw, std::size_t max_bytes) {
    std::string spaced = raw;
    for (char& ch : spaced)
        if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    std::string text = wire::CleanText(spaced, max_bytes);
    const auto first = text.find_first_not_of(' ');
    // A message of blanks only comes back empty, which Review refuses.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

// Posts the creation of the tables before the handlers are registered. A failure is only logged;
// the module still takes requests.
FeedbackModule::FeedbackModule(Lobby& lobby) : lobby_(lobby) {
    lobby_.store_thread().Post([](Store& store) {
        std::string error;
        if (!store.WithDb([&](sql::Db& db) { return feedback::CreateSchema(db, &error); })) {
            spdlog::error("feedback: cannot create its tables: {}", error);
        }
    });
}

void FeedbackModule::Register(Router& router) {
    router.On(kReview, [this](const RequestContext& r) { Review(r); });
    router.On(kShare, [this](const RequestContext& r) { ShareBonus(r); });
}

void FeedbackModule::Review(const RequestContext& r) {
    const GameSettings& settings = lobby_.settings();
    const ConnectionId id = r.connection;
    const auto rating = wire::ReadInt(r.data, "rating");
    if (!rating || *rating < 1 || *rating > 5) {
        return lobby_.Send(id, wire::Error(kReview, "The rating must be a whole number of stars from 1 to 5."));
    }
    // The limit is in characters, and one takes up to four bytes in UTF-8, hence the factor in the
    // read below: 500 characters allow 500 * 4 + 1024 = 3024.
    const auto max_chars = static_cast<std::size_t>(settings.feedback_max_chars);
    // Read generously, so that a message a little too long is told apart from one that is not a text.
    const auto raw = wire::ReadText(r.data, "msg", max_chars * 4 + 1024);
    if (!raw) {
        // contains() must come first, since operator[] on a const JSON object is undefined for an
        // absent key. A text that is present but was not read is reported as too long.
        const bool present = r.data.contains("msg") && r.data["msg"].is_string();
        return lobby_.Send(id, wire::Error(kReview, present ? "The feedback message is too long: at most " +
                                                                  std::to_string(max_chars) + " characters."
                                                            : std::string("The feedback must carry a message.")));
    }
    // The text's own size is the limit, so an overlong message is refused by the count below and
    // not silently cut.
    std::string message = CleanMessage(*raw, raw->size());
    if (message.empty()) return lobby_.Send(id, wire::Error(kReview, "Please write a message with your feedback."));
    // Counted after cleaning, so blanks at the ends and dropped characters do not use up the
    // player's allowance.
    if (CountCharacters(message) > max_chars) {
        return lobby_.Send(id, wire::Error(kReview, "The feedback message is too long: at most " + std::to_string(max_chars) +
                                                        " characters."));
    }
    const std::int64_t account = r.account_id;
    const auto stars = static_cast<int>(*rating);
    // The setting may hold fractions: 2.5 seconds become 2500 ms. Zero or less turns the waiting
    // time off in StoreReview.
    const auto interval_ms = static_cast<std::int64_t>(std::llround(settings.feedback_interval_seconds * 1000.0));
    struct Outcome {
        feedback::ReviewOutcome outcome;
        std::string error;
    };
    lobby_.store_thread().Post(
        [account, stars, message = std::move(message), interval_ms](Store& store) {
            Outcome o{feedback::ReviewOutcome::failed, {}};
            o.outcome = store.WithDb([&](sql::Db& db) {
                // The clock is read when the job runs, so the interval is measured between the
                // times of storing, not of sending.
                return feedback::StoreReview(db, account, stars, message, NowMs(), interval_ms, &o.error);
            });
            return o;
        },
        lobby_.Executor(), [this, id](Outcome o) {
            switch (o.outcome) {
                case feedback::ReviewOutcome::stored:
                    return lobby_.Send(id, wire::Success(kReview, wire::Message::object()));
                // Sending too soon is an ordinary refusal and is not logged, unlike a failure.
                case feedback::ReviewOutcome::too_soon:
                    return lobby_.Send(id, wire::Error(kReview, "Thank you, your feedback has arrived already. Please wait a "
                                                                "little before you send more."));
                case feedback::ReviewOutcome::failed:
                    spdlog::error("feedback: a review could not be stored: {}", o.error);
                    return lobby_.Send(id, wire::Error(kReview, "Your feedback could not be stored. Please try again."));
            }
        });
}

// The handler does not check whether the bonus was paid before; PayShareBonus decides that in the
// database, so repeated requests need no state here.
void FeedbackModule::ShareBonus(const RequestContext& r) {
    const ConnectionId id = r.connection;
    const std::int64_t account = r.account_id;
    const std::int64_t amount = lobby_.settings().share_bonus_chips;
    struct Outcome {
        std::optional<feedback::ShareBonus> bonus;
        std::string error;
    };
    lobby_.store_thread().Post(
        [account, amount](Store& store) {
            Outcome o;
            o.bonus = store.WithDb([&](sql::Db& db) { return feedback::PayShareBonus(db, account, amount, NowMs(), &o.error); });
            return o;
        },
        lobby_.Executor(), [this, id](Outcome o) {
            if (!o.bonus) {
                spdlog::error("feedback: the share bonus could not be paid: {}", o.error);
                return lobby_.Send(id, wire::Error(kShare, "The share bonus could not be paid. Please try again."));
            }
            // A repeated request is still a success, with bonus 0 and the current balance.
            wire::Message data;
            data["bonus"] = o.bonus->amount;
            data["chips"] = o.bonus->balance;
            lobby_.Send(id, wire::Success(kShare, std::move(data)));
            // The extra "UC" message goes out only when chips were added, after the reply to the
            // request itself.
            if (o.bonus->amount > 0) {
                wire::Message chips;
                chips["chips"] = o.bonus->balance;
                lobby_.Send(id, wire::Success("UC", std::move(chips)));
            }
        });
}

std::unique_ptr<Module> MakeFeedbackModule(Lobby& lobby) { return std::make_unique<FeedbackModule>(lobby); }

}  // namespace server
