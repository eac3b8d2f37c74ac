// What the store needs of the PostgreSQL backend beyond the statement layer (Sql.h).
#pragma once

#include "server/store/Sql.h"

namespace server::sql {

// The table a commit's token goes into, so that a commit whose answer was lost with the connection can
// be told apart from one that did not happen (see PostgresDb.cpp).
constexpr const char* kCommitMarksSchema =
    "CREATE TABLE IF NOT EXISTS store_commits(token TEXT PRIMARY KEY, created INTEGER NOT NULL)";

// From now on every commit on `db` writes its token (PostgreSQL only; the table must exist).
void EnableCommitMarks(Db& db);

}  // namespace server::sql
