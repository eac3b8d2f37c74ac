/*
 * Opens the store, either the given target or spades.db in the data folder, reads all reviews in
 * one WithDb call and prints them after a count. Each failure writes its reason to `err` and
 * returns 1 before anything is written to `out`.
 */
#include "server/feedback/FeedbackCommand.h"

#include <ctime>
#include <string>

#include "server/feedback/FeedbackStore.h"
#include "server/store/Store.h"

namespace server {

namespace {

std::string UtcText(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

int ListFeedbackCommand(const std::filesystem::path& data_dir, std::ostream& out, std::ostream& err,
                        const std::string& store_target) {
    const std::filesystem::path file = data_dir / "spades.db";
    // Only the data folder's file is tested for existence; a given target goes straight to
    // Store::Open.
    if (store_target.empty() && !std::filesystem::exists(file)) {
        err << "no accounts database in " << data_dir.string() << "\n";
        return 1;
    }
    const std::string target = store_target.empty() ? file.string() : store_target;
    std::string error;
    std::unique_ptr<Store> store = Store::Open(target, &error);
    if (!store) {
        // A postgresql URI can carry a password, so the target is printed in its redacted form.
        err << "cannot open " << sql::RedactedTarget(target) << ": " << error << "\n";
        return 1;
    }
    const auto reviews = store->WithDb([&](sql::Db& db) -> std::optional<std::vector<feedback::Review>> {
        // Creating the tables first lets a database that never held feedback list 0 reviews
        // instead of failing in the query.
        if (!feedback::CreateSchema(db, &error)) return std::nullopt;
        return feedback::ListReviews(db, &error);
    });
    if (!reviews) {
        err << "cannot read the feedback: " << error << "\n";
        return 1;
    }
    out << reviews->size() << (reviews->size() == 1 ? " review" : " reviews") << "\n";
    for (const feedback::Review& r : *reviews) {
        out << UtcText(r.created_ms) << "  " << r.name << " (" << r.player << ")  " << r.rating << "/5  " << r.message << "\n";
    }
    return 0;
}

}  // namespace server
