// Small helpers over SQLite's C interface, shared by the store and by each server module's own queries.
//
// Everything here runs on the store's thread (see StoreThread.h). Nothing throws: a statement that did
// not prepare reports SQLITE_ERROR from Step(), and the caller reads sqlite3_errmsg() for the reason.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace server::sql {

// One prepared statement; finalised on destruction. Binds are 1-based as in SQLite.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& Bind(int i, std::int64_t v);
    Statement& Bind(int i, const std::string& v);
    Statement& BindBlob(int i, const std::string& v);
    Statement& BindNull(int i);
    int Step();                                  // SQLITE_ROW, SQLITE_DONE or an error code
    bool Run() { return Step() == kDone; }       // one step that must finish the statement
    bool Row() { return Step() == kRow; }        // the next row, false at the end or on an error
    std::int64_t Int(int col) const;
    std::string Text(int col) const;
    bool IsNull(int col) const;
    int Changes() const;                         // rows changed by the last write on this connection
    std::int64_t LastInsertId() const;

    static constexpr int kRow = 100;    // SQLITE_ROW
    static constexpr int kDone = 101;   // SQLITE_DONE

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs one or more statements without results. `*error` (optional) receives SQLite's reason.
bool Exec(sqlite3* db, const char* sql, std::string* error = nullptr);

// A write transaction that rolls back unless committed. Built on a savepoint, so that it nests inside a
// transaction the store already holds (the store groups several units of work into one commit).
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return begun_; }
    bool Commit();

private:
    sqlite3* db_;
    bool nested_ = false;   // inside a transaction the caller already holds
    bool begun_ = false;
    bool done_ = false;
};

std::string ErrorOf(sqlite3* db);   // sqlite3_errmsg as a string

}  // namespace server::sql
