// A consistent copy of a SQLite database while a server keeps writing it, through SQLite's
// online backup API (a reader: no lock of the serving process is needed).
#pragma once

#include <string>

namespace capsa::server {

struct BackupResult {
    bool Ok = false;
    std::string Message;   // what went wrong, or the integrity check's answer
};

// Copies `db` to `target` (replaced if it exists; written beside it first and renamed, so a
// failed backup never leaves a half file under the target's name), then runs
// PRAGMA integrity_check on the copy.
BackupResult BackupSqlite(const std::string& db, const std::string& target);

} // namespace capsa::server
