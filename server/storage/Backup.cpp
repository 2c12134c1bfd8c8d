#include "server/storage/Backup.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace capsa::server {
namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

Db Open(const std::string& path, int flags, std::string& error) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        error = path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        return nullptr;
    }
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

} // namespace

BackupResult BackupSqlite(const std::string& dbPath, const std::string& target) {
    BackupResult out;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dbPath, ec)) {
        out.Message = dbPath + ": no such database file";
        return out;
    }
    const std::string partial = target + ".partial";
    std::filesystem::remove(partial, ec);
    {
        auto src = Open(dbPath, SQLITE_OPEN_READONLY, out.Message);
        if (!src) return out;
        auto dst = Open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, out.Message);
        if (!dst) return out;
        sqlite3_backup* backup = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
        if (!backup) {
            out.Message = std::string("backup: ") + sqlite3_errmsg(dst.get());
            return out;
        }
        // In pages of 256, so the server's writer is never held up for the whole copy; a write
        // in between restarts the copy from the start, which is what keeps it consistent.
        int rc;
        do {
            rc = sqlite3_backup_step(backup, 256);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(5);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            out.Message = std::string("backup: ") + sqlite3_errstr(rc);
            std::filesystem::remove(partial, ec);
            return out;
        }
        sqlite3_stmt* stmt = nullptr;
        std::string answer;
        if (sqlite3_prepare_v2(dst.get(), "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                if (!answer.empty()) answer += "; ";
                answer += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
        if (answer != "ok") {
            out.Message = "the copy fails its integrity check: " + (answer.empty() ? std::string("no answer") : answer);
            std::filesystem::remove(partial, ec);
            return out;
        }
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        out.Message = "cannot move the copy to " + target + ": " + ec.message();
        return out;
    }
    out.Ok = true;
    out.Message = "ok";
    return out;
}

} // namespace capsa::server
