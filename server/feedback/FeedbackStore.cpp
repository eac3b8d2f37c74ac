/*
 * Stores and lists reviews and pays the share bonus. StoreReview and PayShareBonus each do their
 * checks and writes inside one transaction and commit last, so an early return leaves without
 * committing. Failures go through Failed, which copies the database's reason into `error`.
 * CreateSchema must have run on the database before the other functions.
 */
#include "server/feedback/FeedbackStore.h"


#include "server/store/Sql.h"

namespace server::feedback {

namespace {

using sql::Statement;

// The primary key on share_bonus.account_id is what limits the bonus to one per account. The index
// on feedback serves the search for an account's latest review.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS feedback(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  message TEXT NOT NULL,
  created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS feedback_account ON feedback(account_id, created_ms);
CREATE TABLE IF NOT EXISTS share_bonus(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
  amount INTEGER NOT NULL,
  created_ms INTEGER NOT NULL);
)sql";

bool Fail(sql::Db& db, std::string* error) {
    if (error) *error = sql::ErrorOf(db);
    return false;
}

// Lets a failing step end in one return statement; T is ReviewOutcome or std::nullopt_t, to suit
// the caller's result type.
template <class T>
T Failed(sql::Db& db, std::string* error, T value) {
    Fail(db, error);
    return value;
}

}  // namespace

bool CreateSchema(sql::Db& db, std::string* error) { return sql::ExecSchema(db, kSchema, error); }

ReviewOutcome StoreReview(sql::Db& db, std::int64_t account_id, int rating, const std::string& message, std::int64_t now_ms,
                          std::int64_t interval_ms, std::string* error) {
    sql::Transaction tx(db);
    if (!tx.begun()) return Failed(db, error, ReviewOutcome::failed);
    if (interval_ms > 0) {
        Statement last(db, "SELECT MAX(created_ms) FROM feedback WHERE account_id = ?");
        last.Bind(1, account_id);
        // MAX without GROUP BY yields a row even for an account with no reviews, so no row means
        // an error, and a first review shows up as NULL.
        if (!last.Row()) return Failed(db, error, ReviewOutcome::failed);
        // With an interval of 60000 and the last review at 100000, a review at 159999 is too soon
        // and one at 160000 is stored.
        if (!last.IsNull(0) && now_ms - last.Int(0) < interval_ms) return ReviewOutcome::too_soon;
    }
    Statement insert(db, "INSERT INTO feedback(account_id, rating, message, created_ms) VALUES(?,?,?,?)");
    insert.Bind(1, account_id).Bind(2, static_cast<std::int64_t>(rating)).Bind(3, message).Bind(4, now_ms);
    if (!insert.Run() || !tx.Commit()) return Failed(db, error, ReviewOutcome::failed);
    return ReviewOutcome::stored;
}

std::optional<ShareBonus> PayShareBonus(sql::Db& db, std::int64_t account_id, std::int64_t amount, std::int64_t now_ms,
                                        std::string* error) {
    sql::Transaction tx(db);
    if (!tx.begun()) return Failed(db, error, std::nullopt);
    ShareBonus result;
    // The insert is itself the test: for an account already marked, the conflict changes no row
    // and `paid` stays false.
    Statement mark(db, "INSERT INTO share_bonus(account_id, amount, created_ms) VALUES(?,?,?) ON CONFLICT DO NOTHING");
    mark.Bind(1, account_id).Bind(2, amount).Bind(3, now_ms);
    if (!mark.Run()) return Failed(db, error, std::nullopt);
    result.paid = mark.Changes() == 1;
    // With an amount of 0 the mark is still stored, so that account gets nothing if the bonus is
    // raised later.
    if (result.paid && amount > 0) {
        // The same ledger kind as every other bonus: chips entering the game from outside.
        Statement chips(db, "UPDATE accounts SET chips = chips + ? WHERE id = ?");
        chips.Bind(1, amount).Bind(2, account_id);
        // Exactly one account must change; otherwise the return skips the commit, and the mark
        // above is not kept either.
        if (!chips.Run() || chips.Changes() != 1) return Failed(db, error, std::nullopt);
        Statement ledger(db, "INSERT INTO ledger(kind, account_id, pot_id, amount, reason, created) VALUES('bonus', ?, NULL, ?, ?, ?)");
        // The ledger takes seconds, while the tables here hold milliseconds: 12500 becomes 12.
        ledger.Bind(1, account_id).Bind(2, amount).Bind(3, std::string("share bonus")).Bind(4, now_ms / 1000);
        if (!ledger.Run()) return Failed(db, error, std::nullopt);
        result.amount = amount;
    }
    Statement balance(db, "SELECT chips FROM accounts WHERE id = ?");
    balance.Bind(1, account_id);
    // Read after the update and in the same transaction, so the balance includes the bonus.
    if (!balance.Row()) return Failed(db, error, std::nullopt);
    result.balance = balance.Int(0);
    if (!tx.Commit()) return Failed(db, error, std::nullopt);
    return result;
}

std::optional<std::vector<Review>> ListReviews(sql::Db& db, std::string* error) {
    Statement st(db,
                 "SELECT f.id, f.created_ms, a.public_id, a.name, f.rating, f.message FROM feedback f"
                 " JOIN accounts a ON a.id = f.account_id ORDER BY f.id");
    std::vector<Review> reviews;
    for (;;) {
        const int step = st.Step();
        if (step == Statement::kDone) break;
        // An error midway gives up the rows read so far, so a caller never takes a partial list
        // for the whole.
        if (step != Statement::kRow) return Failed(db, error, std::nullopt);
        // Filled by position: the columns of the SELECT must keep the order of Review's members.
        reviews.push_back({st.Int(0), st.Int(1), st.Text(2), st.Text(3), static_cast<int>(st.Int(4)), st.Text(5)});
    }
    return reviews;
}

}  // namespace server::feedback
