// A table's watchers and what only private tables do. Watchers hear every table event the seats hear
// (Broadcast includes them) but hold no seat, pay nothing and never see a hand: every deal and every
// table record they get shows the hands as "U".
#include <algorithm>

#include <spdlog/spdlog.h>

#include "server/game/GameSettings.h"
#include "server/game/Table.h"

#include "server/store/TableLedger.h"
#include "server/game/Wire.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"

namespace server {

namespace {

using Message = nlohmann::ordered_json;
constexpr const char* kHiddenCard = "U";

}  // namespace

bool Table::Watch(std::int64_t account_id, ConnectionId connection, const std::string& name) {
    if (stage_ == Stage::closed) return false;
    const auto it = std::find_if(watchers_.begin(), watchers_.end(), [&](const Watcher& w) { return w.account_id == account_id; });
    if (it != watchers_.end()) {
        it->connection = connection;
    } else {
        watchers_.push_back({account_id, connection, name});
    }
    host_.Send(connection, wire::Success("GT", TableRecord(-1)));
    return true;
}

void Table::Unwatch(std::int64_t account_id, ConnectionId connection, bool answer) {
    const auto it = std::find_if(watchers_.begin(), watchers_.end(), [&](const Watcher& w) {
        return w.account_id == account_id && w.connection == connection;
    });
    if (it != watchers_.end()) watchers_.erase(it);
    if (answer) host_.Send(connection, wire::Success("leaveRoom", Message::object()));
}

void Table::DropWatcher(std::int64_t account_id) {
    const auto before = watchers_.size();
    std::erase_if(watchers_, [&](const Watcher& w) { return w.account_id == account_id; });
    if (watchers_.size() != before) host_.WatchEnded(account_id, id_);
}

void Table::SendWatcherList(ConnectionId to) const {
    Message list = Message::array();
    for (const Watcher& w : watchers_) list.push_back(Message{{"userName", w.name}});
    host_.Send(to, wire::Success("WatchingModeUserList", std::move(list)));
}

std::vector<std::int64_t> Table::WatcherAccounts() const {
    std::vector<std::int64_t> accounts;
    for (const Watcher& w : watchers_) accounts.push_back(w.account_id);
    return accounts;
}

void Table::SendToWatchers(const Message& message) {
    if (watchers_.empty()) return;
    std::vector<ConnectionId> to;
    for (const Watcher& w : watchers_) to.push_back(w.connection);
    host_.SendToEach(to, message);
}

void Table::SendDealToWatchers() {
    if (watchers_.empty()) return;
    Message hands = Message::array();
    for (int seat = 0; seat < rules::kSeats; ++seat) {
        Message entry;
        entry["si"] = seat;
        entry["cards"] = Message::array();
        for (std::size_t i = 0; i < seats_[seat].hand.size(); ++i) entry["cards"].push_back(kHiddenCard);
        hands.push_back(std::move(entry));
    }
    Message data;
    data["round"] = round_;
    data["s"] = std::move(hands);
    SendToWatchers(wire::Success("SDC", std::move(data)));
}

void Table::DismissWatchers() {
    std::vector<Watcher> gone;
    gone.swap(watchers_);
    for (const Watcher& w : gone) {
        host_.Send(w.connection, wire::Success("leaveRoom", Message::object()));
        host_.WatchEnded(w.account_id, id_);
    }
}

// A private table waits for people: the computer fills the empty seats only once two players sit, after
// private_bot_wait_seconds, and only if two are still there then (FillWithComputers checks): a player
// who has gone away does not count.
void Table::SchedulePrivateComputers() {
    if (computers_scheduled_ || HumanSeats() < 2) return;
    computers_scheduled_ = true;
    After(host_.settings().private_bot_wait_seconds, [](Table& t) {
        t.computers_scheduled_ = false;
        t.FillWithComputers();
    });
}

bool Table::TwoPeoplePresent() const {
    return std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return s.taken && !s.computer && s.connection != 0; }) >= 2;
}

// Everyone left a private game before its end: nobody won, so every boot goes back to the player who
// paid it and the house's stakes for computer seats go back to the house.
bool Table::IsWatching(std::int64_t account_id) const {
    return std::any_of(watchers_.begin(), watchers_.end(), [&](const Watcher& w) { return w.account_id == account_id; });
}

void Table::RefundAbandoned() {
    if (!pot_id_) return;
    host_.store_thread().Post([pot = pot_id_, reason = "abandoned private " + id_, table = id_](Store& store) {
        if (pot->id == 0) return;
        std::string error;
        if (!store.RefundPot(pot->id, reason, &error)) {
            spdlog::error("table {}: refunding the abandoned pot failed, it stays open for the next start: {}", table, error);
            return;
        }
        pot->id = 0;
    });
    pot_id_.reset();
    pot_ = 0;
}

}  // namespace server
