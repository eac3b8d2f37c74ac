// The operator's command `spades-server feedback --data-dir DIR`: every stored review, oldest first.
#pragma once

#include <filesystem>
#include <string>
#include <ostream>

namespace server {

// Writes one line per review to `out` ("<UTC time>  <name> (<player id>)  <rating>/5  <message>") and
// returns the process exit status: 0, or 1 with a reason on `err` when the database cannot be read.
// `store_target`: a postgresql:// URI to read instead of the data folder's SQLite file.
int ListFeedbackCommand(const std::filesystem::path& data_dir, std::ostream& out, std::ostream& err,
                        const std::string& store_target = "");

}  // namespace server
