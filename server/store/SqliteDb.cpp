// The SQLite backend of the statement layer: a thin wrapper of SQLite's C interface.
#include <sqlite3.h>

#include "server/store/Sql.h"

namespace server::sql {

static_assert(Statement::kRow == SQLITE_ROW && Statement::kDone == SQLITE_DONE && Statement::kError == SQLITE_ERROR);

namespace {

bool IsBusy(int code) {
    // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT, 517,
    // becomes 5, SQLITE_BUSY.
    code &= 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

class SqliteCursor final : public Cursor {
public:
    // `retry` points at the retry_pending_ of the SqliteDb that prepared this cursor, so the
    // cursor must not outlive it.
    SqliteCursor(sqlite3* db, const char* sql, bool* retry) : db_(db), retry_(retry) {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) {
            stmt_ = nullptr;
            if (IsBusy(rc)) *retry_ = true;
        }
    }
    ~SqliteCursor() override { sqlite3_finalize(stmt_); }
    bool ok() const override { return stmt_ != nullptr; }
    void BindInt(int i, std::int64_t v) override { sqlite3_bind_int64(stmt_, i, v); }
    void BindText(int i, const std::string& v) override {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int i, const std::string& v) override {
        sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void BindNull(int i) override { sqlite3_bind_null(stmt_, i); }
    int Step() override {
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && IsBusy(rc)) *retry_ = true;
        // Every failure is folded into SQLITE_ERROR, the one error value Statement knows; whether
        // it is worth a retry is kept only in the flag.
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? rc : SQLITE_ERROR;
    }
    std::int64_t Int(int col) const override { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        // The length comes from sqlite3_column_bytes, so text with a zero byte inside is read
        // whole; NULL reads as an empty string.
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }
    bool IsNull(int col) const override { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    int Changes() const override { return sqlite3_changes(db_); }
    std::int64_t LastInsertId() const override { return sqlite3_last_insert_rowid(db_); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool* retry_;
};

class SqliteDb final : public Db {
public:
    explicit SqliteDb(sqlite3* db) : db_(db) {}
    // sqlite3_close refuses to close while a statement is not finalized, so cursors have to be
    // destroyed before their connection.
    ~SqliteDb() override { sqlite3_close(db_); }
    Engine engine() const override { return Engine::sqlite; }
    std::unique_ptr<Cursor> Prepare(const char* sql) override {
        return std::make_unique<SqliteCursor>(db_, sql, &retry_pending_);
    }
    bool Exec(const char* sql, std::string* error) override {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc == SQLITE_OK) return true;
        if (IsBusy(rc)) retry_pending_ = true;
        // sqlite3_exec may fail without a message of its own; the connection's last error is used
        // then. Copy it before sqlite3_free, which accepts null.
        if (error) *error = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    bool Begin(std::string* error) override {
        // Clears what an earlier attempt left, before BEGIN IMMEDIATE itself can set the flag on a
        // held lock.
        retry_pending_ = false;
        return Exec("BEGIN IMMEDIATE", error);
    }
    bool Commit(std::string* error) override {
        if (!InTransaction()) {
            if (error) *error = "no transaction to commit";
            return false;
        }
        if (Exec("COMMIT", error)) return true;
        // A COMMIT refused as busy leaves the transaction open. It is rolled back here to keep the
        // promise of Db::Commit, with nullptr so that `*error` still holds the reason of the
        // commit.
        if (InTransaction()) Exec("ROLLBACK", nullptr);
        return false;
    }
    void Rollback() override {
        if (InTransaction()) Exec("ROLLBACK", nullptr);
    }
    std::string Error() const override { return sqlite3_errmsg(db_); }
    void SetBusyTimeout(int ms) override { sqlite3_busy_timeout(db_, ms); }

private:
    sqlite3* db_;
};

}  // namespace

std::unique_ptr<Db> OpenSqlite(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must serialize their
    // use of it.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open can still hand back a handle that needs closing; closing a null one does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    return std::make_unique<SqliteDb>(db);
}

}  // namespace server::sql
