// The PostgreSQL backend of the statement layer, over libpq.
//
// Statements are sent with PQexecParams (one round trip each): `?`/`?N` placeholders become `$n`,
// integers go as int8, text as text, blobs as binary bytea. Results come back as text; a boolean
// column reads as 0 or 1. Top-level transactions are SERIALIZABLE: two nodes moving one account's
// chips at once cannot lose an update, and the loser of a conflict gets 40001, which marks the
// transaction for another attempt (retry_pending). A dropped connection is re-established at the next
// statement outside a transaction or at the next Begin().
//
// A commit whose answer is lost with the connection may or may not have happened. Once commit marks
// are on (EnableCommitMarks), every commit writes a random token into `store_commits` in the same
// transaction, and after such a loss the token is looked up on a new connection: found, the commit
// happened; not found, it did not and the transaction is retried. Tokens older than a day are deleted
// now and then.
#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "server/store/PostgresDb.h"
#include "server/store/Sql.h"

namespace server::sql {

namespace {

constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;

// `?` and `?N` outside quotes become `$n` (a bare `?` takes the number after the last one used).
std::string TranslatePlaceholders(const char* sql) {
    std::string out;
    int next = 1;
    char quote = 0;
    for (const char* p = sql; *p; ++p) {
        const char c = *p;
        if (quote) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        int number = 0;
        while (p[1] >= '0' && p[1] <= '9') number = number * 10 + (*++p - '0');
        if (number == 0) number = next;
        next = number + 1;
        out += '$';
        out += std::to_string(number);
    }
    return out;
}

bool Retryable(const PGresult* result, PGconn* conn) {
    if (PQstatus(conn) != CONNECTION_OK) return true;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return !result;   // no answer at all: the connection failed
    return std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0 || std::strncmp(state, "08", 2) == 0 ||
           std::strcmp(state, "57P01") == 0;   // 57P01: the server is shutting down the connection
}

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string RandomToken() {
    std::random_device device;
    std::array<char, 33> text{};
    for (int i = 0; i < 32; i += 8) {
        std::snprintf(text.data() + i, 9, "%08x", device());
    }
    return std::string(text.data(), 32);
}

class PgDb;

class PgCursor final : public Cursor {
public:
    PgCursor(PgDb& db, std::string sql) : db_(db), sql_(std::move(sql)) {}
    bool ok() const override;
    void BindInt(int i, std::int64_t v) override { Set(i, std::to_string(v), kInt8Oid, 0); }
    void BindText(int i, const std::string& v) override { Set(i, v, kTextOid, 0); }
    void BindBlob(int i, const std::string& v) override { Set(i, v, kByteaOid, 1); }
    void BindNull(int i) override {
        Set(i, std::nullopt, 0, 0);
    }
    int Step() override;
    std::int64_t Int(int col) const override {
        if (!result_ || row_ < 0 || PQgetisnull(result_.get(), row_, col)) return 0;
        const char* value = PQgetvalue(result_.get(), row_, col);
        if (PQftype(result_.get(), col) == kBoolOid) return value[0] == 't' ? 1 : 0;
        return std::strtoll(value, nullptr, 10);
    }
    std::string Text(int col) const override {
        if (!result_ || row_ < 0 || PQgetisnull(result_.get(), row_, col)) return {};
        return std::string(PQgetvalue(result_.get(), row_, col),
                           static_cast<std::size_t>(PQgetlength(result_.get(), row_, col)));
    }
    bool IsNull(int col) const override { return !result_ || row_ < 0 || PQgetisnull(result_.get(), row_, col); }
    int Changes() const override { return changes_; }
    std::int64_t LastInsertId() const override;

private:
    void Set(int i, std::optional<std::string> value, Oid type, int format) {
        if (i < 1 || i > 999) return;
        const auto index = static_cast<std::size_t>(i - 1);
        if (values_.size() <= index) {
            values_.resize(index + 1);
            types_.resize(index + 1, 0);
            formats_.resize(index + 1, 0);
        }
        values_[index] = std::move(value);
        types_[index] = type;
        formats_[index] = format;
    }

    PgDb& db_;
    std::string sql_;
    std::vector<std::optional<std::string>> values_;
    std::vector<Oid> types_;
    std::vector<int> formats_;
    Result result_;
    bool executed_ = false;
    bool failed_ = false;
    int row_ = -1;
    int changes_ = 0;
};

class PgDb final : public Db {
public:
    PgDb(PGconn* conn, std::string conninfo) : conn_(conn), conninfo_(std::move(conninfo)) {}
    ~PgDb() override { PQfinish(conn_); }
    Engine engine() const override { return Engine::postgresql; }

    std::unique_ptr<Cursor> Prepare(const char* sql) override {
        if (!InTransaction()) EnsureConnected();
        return std::make_unique<PgCursor>(*this, TranslatePlaceholders(sql));
    }

    bool Exec(const char* sql, std::string* error) override {
        if (Deferrable(sql)) {
            pending_.emplace_back(sql);
            return true;
        }
        if (!InTransaction()) EnsureConnected();
        const std::string text = TakePending() + sql;
        Result result(PQexec(conn_, text.c_str()));
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
        Failed(result.get());
        if (error) *error = error_;
        return false;
    }

    // Also while a transaction begun here has lost its connection: nothing may then run outside it.
    bool InTransaction() const override {
        const auto status = PQtransactionStatus(conn_);
        return open_ || status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
    }

    bool Begin(std::string* error) override {
        retry_pending_ = false;
        if (!EnsureConnected()) {
            retry_pending_ = true;
            if (error) *error = error_;
            return false;
        }
        open_ = Exec("BEGIN ISOLATION LEVEL SERIALIZABLE", error);
        return open_;
    }

    bool Commit(std::string* error) override {
        const bool ok = CommitOpen(error);
        open_ = false;
        return ok;
    }

    void Rollback() override {
        pending_.clear();
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE && PQstatus(conn_) == CONNECTION_OK) Result(PQexec(conn_, "ROLLBACK"));
        open_ = false;
    }

    bool CommitOpen(std::string* error) {
        const auto status = PQtransactionStatus(conn_);
        if (status == PQTRANS_INERROR) {
            const std::string reason = "the transaction failed earlier: " + error_;
            Rollback();
            error_ = reason;
            if (error) *error = reason;
            return false;
        }
        if (status != PQTRANS_INTRANS) {
            error_ = PQstatus(conn_) == CONNECTION_OK ? "no transaction to commit" : "the connection was lost";
            if (PQstatus(conn_) != CONNECTION_OK) retry_pending_ = true;
            if (error) *error = error_;
            return false;
        }
        const std::string token = commit_marks_ ? RandomToken() : std::string();
        std::string text = TakePending();
        if (commit_marks_) {
            text += "INSERT INTO store_commits(token, created) VALUES('" + token +
                    "', CAST(EXTRACT(EPOCH FROM now()) AS BIGINT)); ";
        }
        text += "COMMIT";
        Result result(PQexec(conn_, text.c_str()));
        const bool answered = result && PQresultStatus(result.get()) == PGRES_COMMAND_OK;
        if (answered && std::strcmp(PQcmdStatus(result.get()), "COMMIT") == 0) {
            if (commit_marks_ && ++commits_ % 10000 == 1) {
                Exec("DELETE FROM store_commits WHERE created < CAST(EXTRACT(EPOCH FROM now()) AS BIGINT) - 86400", nullptr);
            }
            return true;
        }
        if (answered) {
            error_ = "the server rolled the transaction back";
        } else {
            Failed(result.get());
        }
        if (PQstatus(conn_) != CONNECTION_OK && commit_marks_) {
            // The answer was lost: ask a new connection whether the commit happened.
            if (EnsureConnected()) {
                const char* values[] = {token.c_str()};
                Result found(PQexecParams(conn_, "SELECT 1 FROM store_commits WHERE token = $1", 1, nullptr, values,
                                          nullptr, nullptr, 0));
                if (found && PQresultStatus(found.get()) == PGRES_TUPLES_OK) {
                    if (PQntuples(found.get()) == 1) return true;
                    retry_pending_ = true;   // known not to have happened
                } else {
                    Failed(found.get());
                }
            }
            if (error) *error = error_;
            return false;
        }
        if (InTransaction()) Rollback();
        if (error) *error = error_;
        return false;
    }

    std::string Error() const override { return error_; }

    // Called by a cursor: runs its statement, with a savepoint of its own when asked to.
    Result Run(const std::string& sql, const std::vector<std::optional<std::string>>& values,
               const std::vector<Oid>& types, const std::vector<int>& formats, bool* failed) {
        const bool own_savepoint = atomic_statements_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
        if (own_savepoint && !Exec("SAVEPOINT stmt", nullptr)) {
            *failed = true;
            return nullptr;
        }
        std::vector<const char*> pointers(values.size());
        std::vector<int> lengths(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            pointers[i] = values[i] ? values[i]->data() : nullptr;
            lengths[i] = values[i] ? static_cast<int>(values[i]->size()) : 0;
        }
        Result result;
        if (pending_.empty()) {
            result.reset(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), types.data(), pointers.data(),
                                      lengths.data(), formats.data(), 0));
            const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
            *failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
            if (*failed) Failed(result.get());
        } else {
            result = RunPipelined(sql, pointers, lengths, types, formats, failed);
        }
        if (own_savepoint) Exec(*failed ? "ROLLBACK TO stmt; RELEASE stmt" : "RELEASE stmt", nullptr);
        return result;
    }

    void Failed(const PGresult* result) {
        const char* message = result ? PQresultErrorMessage(result) : nullptr;
        error_ = message && *message ? message : PQerrorMessage(conn_);
        while (!error_.empty() && (error_.back() == '\n' || error_.back() == ' ')) error_.pop_back();
        if (Retryable(result, conn_)) retry_pending_ = true;
    }

    // The id the last insert drew from its identity column's sequence, on this connection.
    std::int64_t LastValue() {
        const std::string text = TakePending() + "SELECT lastval()";
        Result result(PQexec(conn_, text.c_str()));
        if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
            Failed(result.get());
            return 0;
        }
        return std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10);
    }

    bool connected() const { return PQstatus(conn_) == CONNECTION_OK; }
    void set_commit_marks(bool on) { commit_marks_ = on; }

private:
    // Savepoints taken and released in a sound transaction wait to go out with the next statement
    // (a round trip each otherwise: a unit in a batch takes two or three). Once a statement has failed
    // (the transaction is spoiled), they go at once, so that their failure is seen where it happens.
    bool Deferrable(const char* sql) const {
        const std::string_view text(sql);
        return PQtransactionStatus(conn_) == PQTRANS_INTRANS && text.find(';') == std::string_view::npos &&
               (text.starts_with("SAVEPOINT ") || text.starts_with("RELEASE "));
    }
    std::string TakePending() {
        std::string text;
        for (const std::string& command : std::exchange(pending_, {})) text += command + "; ";
        return text;
    }

    // The deferred savepoint commands and then the statement, in one round trip (libpq's pipeline
    // mode). A failed command aborts the rest, as it would have one by one.
    Result RunPipelined(const std::string& sql, const std::vector<const char*>& values, const std::vector<int>& lengths,
                        const std::vector<Oid>& types, const std::vector<int>& formats, bool* failed) {
        const std::vector<std::string> commands = std::exchange(pending_, {});
        *failed = true;
        if (PQenterPipelineMode(conn_) != 1) {
            Failed(nullptr);
            return nullptr;
        }
        bool sent = true;
        for (const std::string& command : commands) {
            sent = sent && PQsendQueryParams(conn_, command.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        }
        sent = sent && PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), types.data(), values.data(),
                                         lengths.data(), formats.data(), 0) == 1;
        sent = sent && PQpipelineSync(conn_) == 1;
        Result last;
        bool any_failed = !sent;
        bool reported = false;
        if (sent) {
            // Each query's results end with a null; the pipeline ends with its sync.
            for (std::size_t query = 0; query <= commands.size() && PQstatus(conn_) == CONNECTION_OK; ++query) {
                for (PGresult* r = PQgetResult(conn_); r != nullptr; r = PQgetResult(conn_)) {
                    Result held(r);
                    const auto status = PQresultStatus(r);
                    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                        if (!reported && status != PGRES_PIPELINE_ABORTED) {
                            Failed(r);
                            reported = true;
                        }
                        any_failed = true;
                    }
                    if (query == commands.size()) last = std::move(held);
                }
            }
            for (PGresult* r = PQgetResult(conn_); r != nullptr; r = PQgetResult(conn_)) {
                const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
                PQclear(r);
                if (sync) break;
            }
        }
        if (PQexitPipelineMode(conn_) != 1 && PQstatus(conn_) == CONNECTION_OK) {
            for (PGresult* r = PQgetResult(conn_); r != nullptr; r = PQgetResult(conn_)) PQclear(r);
            PQexitPipelineMode(conn_);
        }
        if (!last || PQstatus(conn_) != CONNECTION_OK) any_failed = true;
        if (any_failed && !reported) Failed(nullptr);   // the connection's own reason
        *failed = any_failed;
        return last;
    }

    bool EnsureConnected() {
        if (PQstatus(conn_) == CONNECTION_OK) return true;
        PQreset(conn_);
        if (PQstatus(conn_) == CONNECTION_OK) return true;
        error_ = std::string("cannot reconnect: ") + PQerrorMessage(conn_);
        return false;
    }

    PGconn* conn_;
    std::string conninfo_;
    std::string error_;
    bool open_ = false;   // a transaction begun by Begin() and not yet committed or rolled back
    std::vector<std::string> pending_;   // deferred savepoint commands, oldest first
    bool commit_marks_ = false;
    std::uint64_t commits_ = 0;
};

// A statement on a lost connection fails when it runs, which marks the transaction for another attempt.
bool PgCursor::ok() const { return true; }

int PgCursor::Step() {
    if (!executed_) {
        executed_ = true;
        result_ = db_.Run(sql_, values_, types_, formats_, &failed_);
        if (!failed_) {
            const char* tuples = PQcmdTuples(result_.get());
            changes_ = tuples && *tuples ? std::atoi(tuples) : 0;
        }
    }
    if (failed_) return Statement::kError;
    if (PQresultStatus(result_.get()) != PGRES_TUPLES_OK) return Statement::kDone;
    ++row_;
    if (row_ < PQntuples(result_.get())) return Statement::kRow;
    row_ = PQntuples(result_.get());
    return Statement::kDone;
}

std::int64_t PgCursor::LastInsertId() const { return db_.LastValue(); }

}  // namespace

std::unique_ptr<Db> OpenPostgres(const std::string& conninfo, std::string* error) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        if (error) *error = conn ? PQerrorMessage(conn) : "out of memory";
        while (error && !error->empty() && error->back() == '\n') error->pop_back();
        PQfinish(conn);
        return nullptr;
    }
    // Notices (e.g. "relation already exists, skipping") are not worth a log line each.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return std::make_unique<PgDb>(conn, conninfo);
}

void EnableCommitMarks(Db& db) {
    if (db.engine() == Engine::postgresql) static_cast<PgDb&>(db).set_commit_marks(true);
}

}  // namespace server::sql
