/*
 * Plays a game round by round: shuffle and deal, one bid per seat, the tricks, then scoring. A
 * RoundState is built afresh for each round and carries the hands and the public record. Before a
 * decision ViewFor copies one seat's share into a SeatView, and ChooseBid or ChooseCard answers
 * from that copy. The answer is checked against the rules before it changes the state. Only the
 * totals, the generators and the GameRecord outlive a round.
 */
#include "bots/Match.h"

#include <algorithm>
#include <chrono>

#include "bots/Player.h"
#include "bots/Rng.h"

namespace bots {

void DecisionTime::Add(double us) {
    ++count;
    total_us += us;
    max_us = std::max(max_us, us);
}

namespace {

using rules::Card;
using rules::kSeats;
using Hands = std::array<std::vector<Card>, kSeats>;

// The working state of one round. It keeps a reference to the match rules, so it must not outlive
// them. A bid stays nullopt until its seat has bid, which is how later bidders tell a missing bid
// from a bid of 0.
struct RoundState {
    explicit RoundState(const MatchRules& match) : rules(match) {}
    const MatchRules& rules;
    int round = 1;
    Hands hands;
    std::array<std::optional<int>, kSeats> bids{};
    std::vector<rules::PlayedCard> history;
    std::vector<rules::PlayedCard> trick;
    bool spades_broken = false;
    std::array<int, kSeats> tricks{};
    std::array<rules::Totals, kSeats> totals{};

    // The seat's own cards and the public record; nothing of another hand.
    SeatView ViewFor(int seat) const {
        SeatView view;
        view.variant = rules.variant;
        view.joker_deuces = rules.joker_deuces;
        view.bag_point = rules.bag_point;
        view.round = round;
        view.rounds = rules.rounds;
        view.seat = seat;
        view.hand = hands[seat];
        view.bids = bids;
        view.history = history;
        view.trick = trick;
        view.spades_broken = spades_broken;
        view.tricks = tricks;
        view.totals = totals;
        return view;
    }
};

double MicrosSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

GameRecord PlayGame(const MatchRules& match, const std::array<Level, kSeats>& levels, std::uint64_t deal_seed,
                    std::uint64_t play_seed, const ViewHook& hook) {
    GameRecord record;
    Rng deal_rng(deal_seed);
    // One generator per seat, so the numbers one seat draws never shift another seat's.
    // Consecutive play seeds share no seat seed: play_seed 0 gives 1 to 4, play_seed 1 gives 5 to
    // 8.
    std::array<Rng, kSeats> seat_rng{Rng(play_seed * 4 + 1), Rng(play_seed * 4 + 2), Rng(play_seed * 4 + 3), Rng(play_seed * 4 + 4)};
    std::array<rules::Totals, kSeats> totals{};
    for (int round = 1; round <= match.rounds; ++round) {
        const int dealer = (round - 1) % kSeats;
        RoundState state(match);
        state.round = round;
        state.totals = totals;
        std::vector<Card> deck = rules::Deck(match.joker_deuces);
        // A Fisher-Yates shuffle from the back. The range i + 1 includes i itself, so a card may
        // stay where it is. This is the only use of deal_rng, so nothing the players do can alter
        // a later deal.
        for (std::size_t i = deck.size() - 1; i > 0; --i) std::swap(deck[i], deck[deal_rng.Below(static_cast<std::uint32_t>(i + 1))]);
        for (int s = 0; s < kSeats; ++s) {
            state.hands[s].assign(deck.begin() + rules::kHandSize * s, deck.begin() + rules::kHandSize * (s + 1));
            rules::SortHand(state.hands[s]);
        }

        // Bidding starts left of the dealer and ends with the dealer: in round 1 the dealer is
        // seat 0 and the order is 1, 2, 3, 0.
        for (int k = 1; k <= kSeats; ++k) {
            const int seat = (dealer + k) % kSeats;
            // A mirror bid follows from the hand, so there is no decision here: no hook call, no
            // timing and no random number.
            if (match.variant == rules::Variant::mirror) {
                state.bids[seat] = rules::MirrorBid(state.hands[seat]);
                continue;
            }
            const SeatView view = state.ViewFor(seat);
            if (hook) hook(view, state.hands);
            // The clock starts after the view is copied and the hook has run, so only the decision
            // itself is measured.
            const auto start = std::chrono::steady_clock::now();
            int bid = ChooseBid(view, levels[seat], seat_rng[seat]);
            record.bid_time[seat].Add(MicrosSince(start));
            // Empty when the partner has yet to bid, as for the first two bidders of a partnership
            // round.
            const std::optional<int> partner =
                rules::IsPartnership(match.variant) ? state.bids[rules::PartnerSeat(seat)] : std::optional<int>();
            const rules::BidOptions options = rules::AllowedBids(match.variant, state.hands[seat], partner);
            if (!options.Allows(bid)) {
                ++record.refused;
                const std::vector<int> allowed = options.List();
                // A refused bid becomes the last one on the allowed list, or 1 if that list is
                // empty, so the round can go on.
                bid = allowed.empty() ? 1 : allowed.back();
            }
            state.bids[seat] = bid;
        }

        int leader = rules::NextSeat(dealer);
        for (int t = 0; t < rules::kHandSize; ++t) {
            state.trick.clear();
            for (int k = 0; k < kSeats; ++k) {
                const int seat = (leader + k) % kSeats;
                const SeatView view = state.ViewFor(seat);
                if (hook) hook(view, state.hands);
                const auto start = std::chrono::steady_clock::now();
                Card card = ChooseCard(view, levels[seat], seat_rng[seat]);
                record.card_time[seat].Add(MicrosSince(start));
                std::vector<Card>& hand = state.hands[seat];
                // A result that tests true means the card was refused. The replacement must come
                // before the erase below, which needs a card that is really in the hand.
                if (rules::CheckPlay(hand, rules::LedSuit(state.trick), state.spades_broken, card)) {
                    ++record.refused;
                    card = rules::LegalPlays(hand, rules::LedSuit(state.trick), state.spades_broken).front();
                }
                hand.erase(std::find(hand.begin(), hand.end(), card));
                state.trick.push_back({seat, card});
                // Set only after the check above, which has to judge the card by the state before
                // it was played.
                if (card.suit == rules::kSpades) state.spades_broken = true;
            }
            leader = rules::TrickWinner(state.trick);
            ++state.tricks[leader];
            // Cards enter the history only as a finished trick. A view therefore shows whole
            // tricks there and the current cards in trick, with no card in both.
            state.history.insert(state.history.end(), state.trick.begin(), state.trick.end());
        }
        state.trick.clear();

        rules::RoundInput input;
        input.variant = match.variant;
        input.bag_point = match.bag_point;
        input.tricks = state.tricks;
        input.before = totals;
        for (int s = 0; s < kSeats; ++s) input.bids[s] = state.bids[s].value_or(0);
        RoundRecord rr;
        rr.bids = input.bids;
        rr.tricks = state.tricks;
        rr.lines = rules::ScoreRound(input);
        // The new totals become the next round's starting totals and, after the last round, the
        // final points.
        for (int s = 0; s < kSeats; ++s) totals[s] = {rr.lines[s].total_points, rr.lines[s].total_bags};
        record.rounds.push_back(rr);
    }
    for (int s = 0; s < kSeats; ++s) record.points[s] = totals[s].points;
    return record;
}

}  // namespace bots
