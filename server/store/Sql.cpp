/*
 * Runs SQL on a raw sqlite3 connection and reads back the results. A statement is prepared in its
 * constructor, bound with chained calls, stepped, read by column, and finalized in its destructor.
 * A failed prepare leaves a null handle: the binds skip it and Step() returns SQLITE_ERROR, so a
 * caller may test only the step result before it reads a column. A transaction picks its begin,
 * commit and undo text by whether the connection was already inside one.
 */
#include "server/store/Sql.h"

#include <sqlite3.h>

namespace server::sql {

static_assert(Statement::kRow == SQLITE_ROW && Statement::kDone == SQLITE_DONE);

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int i, std::int64_t v) {
    if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    return *this;
}

Statement& Statement::Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `v` may be a temporary.
    if (stmt_) sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int i, const std::string& v) {
    if (stmt_) sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int i) {
    if (stmt_) sqlite3_bind_null(stmt_, i);
    return *this;
}

int Statement::Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }

std::int64_t Statement::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Statement::Text(int col) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}

bool Statement::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

int Statement::Changes() const { return sqlite3_changes(db_); }

std::int64_t Statement::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

bool Exec(sqlite3* db, const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Outside any transaction this takes the write lock at once (BEGIN IMMEDIATE), so that a read followed
// by a write cannot fail half-way on another writer; inside one it is a savepoint of that transaction.
Transaction::Transaction(sqlite3* db) : db_(db), nested_(sqlite3_get_autocommit(db) == 0) {
    begun_ = Exec(db, nested_ ? "SAVEPOINT unit" : "BEGIN IMMEDIATE", nullptr);
}

Transaction::~Transaction() {
    // ROLLBACK TO undoes the work but leaves the savepoint itself in place, so RELEASE has to
    // follow it.
    if (begun_ && !done_) Exec(db_, nested_ ? "ROLLBACK TO unit; RELEASE unit" : "ROLLBACK", nullptr);
}

bool Transaction::Commit() {
    // A failed commit leaves done_ false, and the destructor then rolls back.
    done_ = begun_ && Exec(db_, nested_ ? "RELEASE unit" : "COMMIT", nullptr);
    return done_;
}

std::string ErrorOf(sqlite3* db) { return sqlite3_errmsg(db); }

}  // namespace server::sql
