// The SQLite and PostgreSQL backends each write the schema in their own dialect: a fresh
// database of each must end up with the same tables, columns and indexes.
#include "server/storage/StorageBackend.h"
#include "TempDir.h"
#include "ThrowawayPostgres.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <pqxx/pqxx>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace capsa::server;

namespace {

struct Column {
    std::string Type;   // "int" or "text": the dialects' widths differ on purpose
    bool NotNull = false;
    bool Key = false;
    std::string Default;   // none for a key: each dialect numbers rows its own way
    auto operator<=>(const Column&) const = default;
};

struct Index {
    std::string Table;
    std::vector<std::string> Keys;   // column, then " DESC" when descending
    bool Partial = false;
    auto operator<=>(const Index&) const = default;
};

struct Schema {
    std::map<std::string, std::map<std::string, Column>> Tables;
    std::map<std::string, Index> Indexes;
};

std::string TypeClass(std::string t) {
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "integer" || t == "bigint") return "int";
    return t;
}

Schema ReadSqlite(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    Schema s;
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        SQLite::Statement cols(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
        cols.bind(1, table);
        while (cols.executeStep()) {
            Column c{TypeClass(cols.getColumn(1).getString()), cols.getColumn(2).getInt() != 0,
                     cols.getColumn(4).getInt() != 0, cols.getColumn(3).isNull() ? "" : cols.getColumn(3).getString()};
            if (c.Key) c.NotNull = true, c.Default.clear();   // a key is never null in either
            s.Tables[table][cols.getColumn(0).getString()] = c;
        }
    }
    SQLite::Statement indexes(db, "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    while (indexes.executeStep()) {
        const std::string name = indexes.getColumn(0).getString();
        Index ix{indexes.getColumn(1).getString(), {}, indexes.getColumn(2).getString().find(" WHERE ") != std::string::npos};
        SQLite::Statement keys(db, "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
        keys.bind(1, name);
        while (keys.executeStep())
            ix.Keys.push_back(keys.getColumn(0).getString() + (keys.getColumn(1).getInt() ? " DESC" : ""));
        s.Indexes[name] = ix;
    }
    return s;
}

Schema ReadPostgres(const std::string& url) {
    pqxx::connection conn(url);
    pqxx::nontransaction tx(conn);
    Schema s;
    for (auto row : tx.exec(R"(
            SELECT c.table_name, c.column_name, c.data_type, c.is_nullable = 'NO', COALESCE(c.column_default, ''),
                   EXISTS (SELECT 1 FROM information_schema.table_constraints k
                           JOIN information_schema.key_column_usage u USING (constraint_schema, constraint_name)
                           WHERE k.constraint_type = 'PRIMARY KEY' AND k.table_name = c.table_name
                             AND u.column_name = c.column_name)
            FROM information_schema.columns c WHERE c.table_schema = 'public')")) {
        Column c{TypeClass(row[2].as<std::string>()), row[3].as<bool>(), row[5].as<bool>(), row[4].as<std::string>()};
        if (c.Key) c.Default.clear();
        s.Tables[row[0].as<std::string>()][row[1].as<std::string>()] = c;
    }
    for (auto row : tx.exec(R"(
            SELECT i.relname, t.relname, a.attname, (ix.indoption[k.n - 1] & 1) = 1, ix.indpred IS NOT NULL
            FROM pg_index ix
            JOIN pg_class i ON i.oid = ix.indexrelid
            JOIN pg_class t ON t.oid = ix.indrelid
            JOIN pg_namespace ns ON ns.oid = t.relnamespace
            CROSS JOIN LATERAL unnest(ix.indkey) WITH ORDINALITY AS k(attnum, n)
            JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum
            WHERE ns.nspname = 'public' AND NOT ix.indisprimary
            ORDER BY i.relname, k.n)")) {
        auto& ix = s.Indexes[row[0].as<std::string>()];
        ix.Table = row[1].as<std::string>();
        ix.Keys.push_back(row[2].as<std::string>() + (row[3].as<bool>() ? " DESC" : ""));
        ix.Partial = row[4].as<bool>();
    }
    return s;
}

} // namespace

TEST(PgSchema, AFreshDatabaseOfEachBackendHasTheSameTablesAndIndexes) {
    capsa::server::test::TempDir dir{"capsa-schema"};
    const std::string sqlitePath = (dir.path / "s.db").string();
    const std::string pgUrl = capsa::server::test::ThrowawayPostgres::Shared().NewDatabase();
    OpenSqliteBackend(sqlitePath)->Close();
    OpenPostgresBackend(pgUrl)->Close();
    Schema lite = ReadSqlite(sqlitePath), pg = ReadPostgres(pgUrl);

    // PostgreSQL's claim of pending invitations scans with it; SQLite has one writer and
    // reads the outbox whole.
    const std::set<std::string> postgresOnly = {"outbox_pending"};
    for (const auto& name : postgresOnly) EXPECT_EQ(pg.Indexes.erase(name), 1u) << name;

    ASSERT_FALSE(lite.Tables.empty());
    for (const auto& [table, cols] : lite.Tables) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(pg.Tables.contains(table));
        for (const auto& [name, c] : cols) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(pg.Tables[table].contains(name));
            const Column& other = pg.Tables[table][name];
            EXPECT_EQ(c.Type, other.Type);
            EXPECT_EQ(c.NotNull, other.NotNull);
            EXPECT_EQ(c.Key, other.Key);
            EXPECT_EQ(c.Default, other.Default);
        }
        EXPECT_EQ(cols.size(), pg.Tables[table].size());
    }
    EXPECT_EQ(lite.Tables.size(), pg.Tables.size());
    ASSERT_FALSE(lite.Indexes.empty());
    for (const auto& [name, ix] : lite.Indexes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pg.Indexes.contains(name));
        EXPECT_EQ(ix.Table, pg.Indexes[name].Table);
        EXPECT_EQ(ix.Keys, pg.Indexes[name].Keys);
        EXPECT_EQ(ix.Partial, pg.Indexes[name].Partial);
    }
    EXPECT_EQ(lite.Indexes.size(), pg.Indexes.size());
}
