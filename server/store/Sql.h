// The statement layer the store and every server module write their SQL through, over one of two
// engines: SQLite (the default: one file) or PostgreSQL (libpq; several server nodes share one database).
//
// SQL is written once, in the dialect both engines accept: `?` or `?N` placeholders (the PostgreSQL
// backend turns them into `$n`), `INSERT ... ON CONFLICT DO NOTHING` / `DO UPDATE`, COALESCE, no
// engine-only functions. Where a statement truly has to differ, the caller keeps both texts side by side
// and picks one with Dialect(db, sqlite_text, postgresql_text). Schemas are written in SQLite's type
// names and created with ExecSchema(), which maps them for PostgreSQL (see there).
//
// Everything here runs on the store's thread (see StoreThread.h). Nothing throws: a statement that did
// not prepare reports kError from Step(), and the caller reads ErrorOf(db) for the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace server::sql {

enum class Engine { sqlite, postgresql };

// One engine's prepared statement (see Statement for the meaning of each call).
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual bool ok() const = 0;
    virtual void BindInt(int i, std::int64_t v) = 0;
    virtual void BindText(int i, const std::string& v) = 0;
    virtual void BindBlob(int i, const std::string& v) = 0;
    virtual void BindNull(int i) = 0;
    virtual int Step() = 0;
    virtual std::int64_t Int(int col) const = 0;
    virtual std::string Text(int col) const = 0;
    virtual bool IsNull(int col) const = 0;
    virtual int Changes() const = 0;
    virtual std::int64_t LastInsertId() const = 0;
};

// One connection to the database. Not thread-safe: the store holds it behind its mutex.
class Db {
public:
    virtual ~Db() = default;
    virtual Engine engine() const = 0;
    virtual std::unique_ptr<Cursor> Prepare(const char* sql) = 0;
    // One or more statements without results (and without placeholders).
    virtual bool Exec(const char* sql, std::string* error) = 0;
    virtual bool InTransaction() const = 0;
    // Starts a top-level write transaction: SQLite's BEGIN IMMEDIATE (the write lock at once), or a
    // serializable transaction on PostgreSQL. Clears retry_pending().
    virtual bool Begin(std::string* error) = 0;
    // Commits the top-level transaction. False (and the transaction rolled back) when any statement in
    // it failed in a way that spoiled it, or the commit itself failed.
    virtual bool Commit(std::string* error) = 0;
    virtual void Rollback() = 0;
    virtual std::string Error() const = 0;   // the reason of the last failure
    // SQLite's own wait for a lock another connection holds, per attempt (nothing on PostgreSQL).
    virtual void SetBusyTimeout(int /*ms*/) {}

    // Set by a failure that is worth running the whole transaction again for: another process holding
    // SQLite's file, a PostgreSQL serialization failure or deadlock (40001, 40P01), a dropped connection.
    // Sticky until the next Begin().
    bool retry_pending() const { return retry_pending_; }
    void ClearRetry() { retry_pending_ = false; }
    // PostgreSQL spoils the whole transaction at a failed statement, SQLite only undoes that statement.
    // With this set, each statement that runs inside a transaction but outside a savepoint of its own
    // gets one, so that a failed statement undoes only itself, as on SQLite (for a unit of work run again
    // after it failed that way).
    void set_atomic_statements(bool on) { atomic_statements_ = on; }

protected:
    bool retry_pending_ = false;
    bool atomic_statements_ = false;
};

// SQLite at `path` (":memory:" for a private in-memory database). nullptr with `*error` set.
std::unique_ptr<Db> OpenSqlite(const std::string& path, std::string* error);
// PostgreSQL at a libpq connection string or URI ("postgresql://user@host:port/db"). nullptr with
// `*error` set.
std::unique_ptr<Db> OpenPostgres(const std::string& conninfo, std::string* error);
// `target` with any password in it replaced by "***", for logs.
std::string RedactedTarget(const std::string& target);
// True for "postgresql://..." and "postgres://...".
bool IsPostgresTarget(const std::string& target);

// One prepared statement; finalised on destruction. Binds are 1-based as in SQLite.
class Statement {
public:
    Statement(Db& db, const char* sql);
    Statement(Db& db, const std::string& sql) : Statement(db, sql.c_str()) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return cursor_ && cursor_->ok(); }
    Statement& Bind(int i, std::int64_t v);
    Statement& Bind(int i, const std::string& v);
    Statement& BindBlob(int i, const std::string& v);
    Statement& BindNull(int i);
    int Step();                                  // kRow, kDone or kError
    bool Run() { return Step() == kDone; }       // one step that must finish the statement
    bool Row() { return Step() == kRow; }        // the next row, false at the end or on an error
    std::int64_t Int(int col) const;             // a boolean column reads as 0 or 1
    std::string Text(int col) const;
    bool IsNull(int col) const;
    int Changes() const;                         // rows changed by this statement's write
    std::int64_t LastInsertId() const;           // the id given to the row it inserted

    static constexpr int kRow = 100;    // SQLITE_ROW
    static constexpr int kDone = 101;   // SQLITE_DONE
    static constexpr int kError = 1;    // SQLITE_ERROR

private:
    std::unique_ptr<Cursor> cursor_;
};

// Runs one or more statements without results. `*error` (optional) receives the engine's reason.
bool Exec(Db& db, const char* sql, std::string* error = nullptr);
inline bool Exec(Db& db, const std::string& sql, std::string* error = nullptr) { return Exec(db, sql.c_str(), error); }

// Creates tables and indexes written with SQLite's type names. On PostgreSQL, a row id `id INTEGER
// PRIMARY KEY` becomes an identity column `id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY`,
// every other `INTEGER` becomes BIGINT, `BLOB` becomes BYTEA and `WITHOUT ROWID` goes; the statements
// run under a lock shared by every node (pg_advisory_xact_lock), so that two nodes starting at once do
// not race on the catalog.
bool ExecSchema(Db& db, const char* sql, std::string* error = nullptr);
// The PostgreSQL form of a schema written for SQLite (what ExecSchema runs there).
std::string PostgresSchema(const std::string& sqlite_schema);

// The one of two texts that fits the engine.
inline const char* Dialect(const Db& db, const char* sqlite_text, const char* postgresql_text) {
    return db.engine() == Engine::sqlite ? sqlite_text : postgresql_text;
}

// A write transaction that rolls back unless committed. Built on a savepoint when the connection is
// already in a transaction, so that it nests inside one the store already holds (the store groups
// several units of work into one commit).
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return begun_; }
    bool Commit();

private:
    Db& db_;
    bool nested_ = false;   // inside a transaction the caller already holds
    bool begun_ = false;
    bool done_ = false;
};

std::string ErrorOf(const Db& db);   // the engine's reason for the last failure

}  // namespace server::sql
