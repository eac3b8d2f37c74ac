// `spades-server orders --data-dir DIR`: the operator's list of stored shop orders and withdrawal
// requests, oldest first, delivery details included (they are for the person who ships the prizes;
// the server itself never logs them).
#pragma once

#include <ostream>
#include <string>

namespace server::economy {

// Prints the lists of the database at `db_path` (a SQLite file or a postgresql:// URI); false with a
// reason when it cannot be opened.
bool PrintOrders(const std::string& db_path, std::ostream& out, std::string* error);

}  // namespace server::economy
