// The SQLite store behind Settings: its connection, statements, checked rows and salvage.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/core/fnv1a.h"
#include "engine/core/json_text.h"
#include "engine/storage/settings.h"

namespace engine {

namespace settings_store {

// Long enough to ride out another game process's commit, short enough not to stall a frame
// for long when the other process is stuck.
inline constexpr int kBusyTimeoutMilliseconds = 1000;
// Opening happens once, at start-up, where waiting is cheap and giving up would leave the
// whole run unsaved; a loaded machine can keep another process's first set-up of the file
// going for over a second.
inline constexpr int kOpenWaitMilliseconds = 10000;

inline bool IsDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

inline std::string Reason(sqlite3* db, int code) {
    if (db != nullptr && sqlite3_errcode(db) == code) return sqlite3_errmsg(db);
    return sqlite3_errstr(code);
}

// A read-only URI for a file we cannot write next to: "immutable" lets SQLite read a WAL
// store without creating its shared-memory file.
inline std::string ReadOnlyUri(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xf];
        }
    }
    return uri + "?mode=ro&immutable=1";
}

}  // namespace settings_store

// What could still be read from a damaged store: every row the table's tree still reaches,
// read from both ends so that one damaged page loses only the rows on it.
struct Settings::Salvage {
    std::unordered_map<std::string, Value> values;
    // Rows whose value cannot be trusted: the key as the log may show it, and why.
    std::vector<std::pair<std::string, std::string>> invalidRows;
    bool complete = true;               // every row was reached
    std::string lostAfter, lostBefore;  // the unreadable rows lie between these keys
};

// The SQLite side: one connection, its prepared statements, and the rows it loaded.
//
// Each row carries a checksum of its key, its stored value and the store's identity (a random
// number written once, when the store is made), so that a changed byte in a value, or a journal
// from another store replayed over this one, is seen instead of trusted. A store written before
// checksums existed (no identity table) is read as it is and given them when first opened for
// writing.
struct Settings::Database {
    enum class Outcome { Ok, Damaged, Unavailable };
    struct Result {
        Outcome outcome;
        std::string reason;
        int code = SQLITE_OK;
    };

    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    std::unordered_map<std::string, Value> loaded;
    std::vector<std::string> skippedRows;  // rows that hold no valid value, left untouched
    bool checked = false;                  // the rows carry checksums
    int64_t storeId = 0;

    ~Database() { Close(); }

    void Close() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        sqlite3_finalize(removeAll);
        sqlite3_close_v2(db);
        db = nullptr;
        upsert = remove = removeAll = nullptr;
        loaded.clear();
        skippedRows.clear();
        checked = false;
        storeId = 0;
    }

    // Switching a new file to WAL needs a lock that SQLite does not wait for, so another game
    // process opening the same store at the same moment is waited out here.
    Result OpenWaitingForOthers(const std::filesystem::path& path) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(settings_store::kOpenWaitMilliseconds);
        for (;;) {
            Result result = Open(path, Mode::ReadWrite);
            const int primary = result.code & 0xff;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
                std::chrono::steady_clock::now() > deadline)
                return result;
            Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Result Fail(int code) const {
        return {settings_store::IsDamage(code) ? Outcome::Damaged : Outcome::Unavailable,
                settings_store::Reason(db, code), code};
    }

    int Execute(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // ReadWrite is the store in use. Probe reads a file without changing it: opening it for
    // writing could let SQLite fold a write-ahead log into a damaged file, or delete the log,
    // before it is set aside. Frozen reads the file alone, without its write-ahead log, and
    // creates nothing beside it (for a folder that cannot be written, and to compare the file
    // with what its log makes of it).
    enum class Mode { ReadWrite, Probe, Frozen };

    Result Open(const std::filesystem::path& path, Mode mode) {
        const bool writable = mode == Mode::ReadWrite;
        const std::string name =
            mode == Mode::Frozen ? settings_store::ReadOnlyUri(path) : path.string();
        const int flags = writable
                              ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                              : SQLITE_OPEN_READONLY | (mode == Mode::Frozen ? SQLITE_OPEN_URI : 0);
        if (const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr); rc != SQLITE_OK)
            return Fail(rc);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, settings_store::kBusyTimeoutMilliseconds);
        if (writable && sqlite3_db_readonly(db, "main") == 1)
            return {Outcome::Unavailable, "the file is read-only"};
        if (writable) {
            // A write-ahead log on the desktop; a rollback journal where files reach lasting
            // storage only by a sync (see engine/platform/platform.h).
            const std::string journal =
                std::string("PRAGMA journal_mode=") + platform::StoreJournalMode();
            if (const int rc = Execute(journal.c_str()); rc != SQLITE_OK) return Fail(rc);
            if (const int rc = Execute("PRAGMA synchronous=NORMAL"); rc != SQLITE_OK)
                return Fail(rc);
        }
        if (Result check = QuickCheck(); check.outcome != Outcome::Ok) return check;
        if (writable) {
            const int rc = Execute(
                "CREATE TABLE IF NOT EXISTS settings ("
                " key TEXT PRIMARY KEY NOT NULL,"
                " type INTEGER NOT NULL,"
                " value,"
                " checksum INTEGER"
                ") WITHOUT ROWID");
            if (rc != SQLITE_OK) return Fail(rc);
        }
        if (Result load = Load(writable); load.outcome != Outcome::Ok) return load;
        if (!writable) return {Outcome::Ok, {}};
        if (!checked) {
            if (Result upgrade = AddChecksums(); upgrade.outcome != Outcome::Ok) return upgrade;
        }
        if (Result r = Prepare("INSERT OR REPLACE INTO settings (key, type, value, checksum) "
                               "VALUES (?1, ?2, ?3, ?4)",
                               upsert);
            r.outcome != Outcome::Ok)
            return r;
        if (Result r = Prepare("DELETE FROM settings WHERE key = ?1", remove);
            r.outcome != Outcome::Ok)
            return r;
        return Prepare("DELETE FROM settings", removeAll);
    }

    Result QuickCheck() {
        sqlite3_stmt* check = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);
        std::string verdict;
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(check, 0);
            verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(check);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
        if (verdict != "ok") return {Outcome::Damaged, verdict};
        return {Outcome::Ok, {}};
    }

    Result Prepare(const char* sql, sqlite3_stmt*& statement) {
        const int rc =
            sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc == SQLITE_OK) return {Outcome::Ok, {}};
        // Our file name holding a table of another shape is as unreadable to us as damage.
        if ((rc & 0xff) == SQLITE_ERROR) return {Outcome::Damaged, settings_store::Reason(db, rc)};
        return Fail(rc);
    }

    // The key's bytes as stored (which need not be UTF-8 in a damaged file).
    static std::string KeyOf(sqlite3_stmt* row) {
        const auto* keyText = static_cast<const char*>(sqlite3_column_blob(row, 0));
        const int size = sqlite3_column_bytes(row, 0);
        return keyText != nullptr ? std::string(keyText, static_cast<size_t>(size)) : "";
    }

    // The checksum of a row as stored: its key, its type and its value's storage class and
    // bytes, under the store's identity.
    static int64_t Checksum(int64_t store, std::string_view key, int64_t type, int storage,
                            int64_t whole, double real, std::string_view bytes) {
        Fnv1a hash;
        hash.Value(store);
        hash.Text(key);
        hash.Value(type);
        hash.Value(storage);
        if (storage == SQLITE_INTEGER) hash.Value(whole);
        if (storage == SQLITE_FLOAT) hash.Value(real);
        if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) hash.Text(bytes);
        return static_cast<int64_t>(hash.value());
    }
    static int64_t ChecksumOf(int64_t store, sqlite3_stmt* row) {
        const int storage = sqlite3_column_type(row, 2);
        std::string_view bytes;
        if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(row, 2));
            if (data != nullptr) bytes = {data, static_cast<size_t>(sqlite3_column_bytes(row, 2))};
        }
        return Checksum(store, KeyOf(row), sqlite3_column_int64(row, 1), storage,
                        sqlite3_column_int64(row, 2), sqlite3_column_double(row, 2), bytes);
    }
    // Why a row of this store cannot be trusted; empty when it can.
    std::string Distrust(sqlite3_stmt* row) const {
        const std::string key = KeyOf(row);
        if (!IsValidUtf8(key)) return "its key is not UTF-8 text";
        if (!checked) return {};
        if (sqlite3_column_type(row, 3) != SQLITE_INTEGER) return "it carries no checksum";
        if (sqlite3_column_int64(row, 3) != ChecksumOf(storeId, row))
            return "its value does not match its checksum";
        return {};
    }

    // A row of (key, type, value) as a value; nothing when it holds none. A number stored as
    // the other numeric type (a hand-edited store) is kept as what it holds, and reads of the
    // other type convert it, so it is never lost.
    static std::optional<Value> DecodeRow(sqlite3_stmt* row) {
        const int64_t type = sqlite3_column_int64(row, 1);
        const int storage = sqlite3_column_type(row, 2);
        if (type != static_cast<int>(Kind::Int) && type != static_cast<int>(Kind::Float))
            return std::nullopt;
        if (storage == SQLITE_INTEGER) {
            const int64_t value = sqlite3_column_int64(row, 2);
            if (type == static_cast<int>(Kind::Float))
                return Value{Kind::Float, 0, static_cast<float>(value)};
            if (value < std::numeric_limits<int32_t>::min() ||
                value > std::numeric_limits<int32_t>::max())
                return std::nullopt;
            return Value{Kind::Int, static_cast<int32_t>(value), 0.0f};
        }
        if (storage == SQLITE_FLOAT)
            return Value{Kind::Float, 0, static_cast<float>(sqlite3_column_double(row, 2))};
        // NaN is kept as NULL, as SQLite has no NaN.
        if (storage == SQLITE_NULL && type == static_cast<int>(Kind::Float))
            return Value{Kind::Float, 0, std::numeric_limits<float>::quiet_NaN()};
        return std::nullopt;
    }

    // A file of tables that are not ours is another program's, not an empty store.
    bool HasOtherTables() {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1,
                               &count, nullptr) != SQLITE_OK)
            return false;
        const bool any = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) > 0;
        sqlite3_finalize(count);
        return any;
    }

    static bool IsNoSuchTable(sqlite3* connection, int rc) {
        return (rc & 0xff) == SQLITE_ERROR &&
               sqlite3_strglob("no such table*", sqlite3_errmsg(connection)) == 0;
    }

    // Reads the store's identity: sets `checked` and `storeId`. Damaged when the table is there
    // but does not hold exactly one identity.
    Result ReadIdentity() {
        sqlite3_stmt* select = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT id FROM settings_store", -1, &select, nullptr);
        if (rc != SQLITE_OK) {
            if (IsNoSuchTable(db, rc)) return {Outcome::Ok, {}};
            if ((rc & 0xff) == SQLITE_ERROR)
                return {Outcome::Damaged, settings_store::Reason(db, rc)};
            return Fail(rc);
        }
        int rows = 0;
        bool whole = true;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            ++rows;
            whole = whole && sqlite3_column_type(select, 0) == SQLITE_INTEGER;
            storeId = sqlite3_column_int64(select, 0);
        }
        sqlite3_finalize(select);
        if (rc != SQLITE_DONE) return Fail(rc);
        if (rows != 1 || !whole) return {Outcome::Damaged, "the store's identity is damaged"};
        checked = true;
        return {Outcome::Ok, {}};
    }

    const char* SelectRows() const {
        return checked ? "SELECT key, type, value, checksum FROM settings"
                       : "SELECT key, type, value, NULL FROM settings";
    }

    Result Load(bool tableMustExist) {
        if (Result identity = ReadIdentity(); identity.outcome != Outcome::Ok) return identity;
        sqlite3_stmt* select = nullptr;
        int rc = sqlite3_prepare_v2(db, SelectRows(), -1, &select, nullptr);
        if (rc != SQLITE_OK) {
            // A file made before the table existed (an empty file, a run cut short) has no values.
            if (!tableMustExist && !checked && IsNoSuchTable(db, rc))
                return HasOtherTables() ? Result{Outcome::Damaged,
                                                 "it holds no settings table, only other tables"}
                                        : Result{Outcome::Ok, {}};
            if ((rc & 0xff) == SQLITE_ERROR)
                return {Outcome::Damaged, settings_store::Reason(db, rc)};
            return Fail(rc);
        }
        Result result{Outcome::Ok, {}};
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            const std::string key = KeyOf(select);
            if (const std::string why = Distrust(select); !why.empty()) {
                result = {Outcome::Damaged,
                          fmt::format("the row \"{}\": {}", PrintableText(key), why)};
                break;
            }
            if (std::optional<Value> value = DecodeRow(select)) {
                loaded[key] = *value;
            } else {
                skippedRows.push_back(key);
            }
        }
        sqlite3_finalize(select);
        if (result.outcome != Outcome::Ok) return result;
        if (rc != SQLITE_DONE) return Fail(rc);
        return {Outcome::Ok, {}};
    }

    // Gives a store written before checksums its identity and every row its checksum, in one
    // transaction, and folds that into the file at once so that the file alone names its
    // identity (what a write-ahead log is compared with).
    Result AddChecksums() {
        std::random_device seed;
        std::mt19937_64 draw((static_cast<uint64_t>(seed()) << 32) ^ seed());
        int64_t id = 0;
        while (id == 0) id = static_cast<int64_t>(draw() >> 1);

        int rc = Execute("BEGIN IMMEDIATE");
        auto failed = [&](int code) {
            Result result = Fail(code);
            Execute("ROLLBACK");
            return result;
        };
        if (rc != SQLITE_OK) return Fail(rc);
        // Another game process opening the same store may have given it its identity first.
        if (ReadIdentity().outcome == Outcome::Ok && checked) {
            Execute("ROLLBACK");
            return {Outcome::Ok, {}};
        }
        sqlite3_stmt* probe = nullptr;
        const bool hasColumn = sqlite3_prepare_v2(db, "SELECT checksum FROM settings LIMIT 0", -1,
                                                  &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
        if (!hasColumn &&
            (rc = Execute("ALTER TABLE settings ADD COLUMN checksum INTEGER")) != SQLITE_OK)
            return failed(rc);
        if ((rc = Execute("CREATE TABLE settings_store (id INTEGER NOT NULL)")) != SQLITE_OK)
            return failed(rc);
        sqlite3_stmt* insert = nullptr;
        if ((rc = sqlite3_prepare_v2(db, "INSERT INTO settings_store (id) VALUES (?1)", -1, &insert,
                                     nullptr)) != SQLITE_OK)
            return failed(rc);
        sqlite3_bind_int64(insert, 1, id);
        rc = Run(insert);
        sqlite3_finalize(insert);
        if (rc != SQLITE_OK) return failed(rc);

        sqlite3_stmt* select = nullptr;
        sqlite3_stmt* update = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &select, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db, "UPDATE settings SET checksum = ?1 WHERE key = ?2", -1,
                                    &update, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(select)) == SQLITE_ROW) {
            const std::string key = KeyOf(select);
            sqlite3_bind_int64(update, 1, ChecksumOf(id, select));
            sqlite3_bind_text(update, 2, key.data(), static_cast<int>(key.size()),
                              SQLITE_TRANSIENT);
            rc = Run(update);
        }
        sqlite3_finalize(select);
        sqlite3_finalize(update);
        if (rc != SQLITE_DONE && rc != SQLITE_OK) return failed(rc);
        if ((rc = Execute("COMMIT")) != SQLITE_OK) return failed(rc);
        checked = true;
        storeId = id;
        Execute("PRAGMA wal_checkpoint(TRUNCATE)");
        return {Outcome::Ok, {}};
    }

    static Salvage SalvageRows(const std::filesystem::path& path) {
        Salvage salvage;
        Database reader;
        // Read in place without making journal files beside it, unless its log holds rows too.
        std::error_code ec;
        const std::string log = path.string() + "-wal";
        const bool hasLog =
            std::filesystem::exists(log, ec) && std::filesystem::file_size(log, ec) > 0 && !ec;
        Result identity{Outcome::Unavailable, {}};
        for (const bool withLog : {true, false}) {
            if (withLog && !hasLog) continue;
            reader.Close();
            // Reading the log needs its index file beside it, which a full disk can refuse.
            const std::string name = withLog ? path.string() : settings_store::ReadOnlyUri(path);
            if (sqlite3_open_v2(name.c_str(), &reader.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                nullptr) != SQLITE_OK)
                continue;
            identity = reader.ReadIdentity();
            if (identity.outcome != Outcome::Unavailable) break;
        }
        if (reader.db == nullptr) {
            salvage.complete = false;
            return salvage;
        }
        // Without a readable identity no checksum can be checked, and no checked row trusted.
        const bool identityKnown = identity.outcome == Outcome::Ok;
        auto scan = [&](const std::string& sql, const std::string* stopAt) {
            sqlite3_stmt* select = nullptr;
            if (sqlite3_prepare_v2(reader.db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK)
                return false;
            int rc = SQLITE_OK;
            while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
                const std::string key = KeyOf(select);
                if (stopAt != nullptr && key <= *stopAt) break;
                std::string why = identityKnown ? reader.Distrust(select)
                                                : "the store's identity, which its checksum "
                                                  "names, cannot be read";
                std::optional<Value> value;
                if (why.empty() && !(value = DecodeRow(select))) why = "it holds no valid value";
                if (why.empty()) {
                    salvage.values[key] = *value;
                } else {
                    salvage.invalidRows.emplace_back(PrintableText(key), why);
                }
                (stopAt == nullptr ? salvage.lostAfter : salvage.lostBefore) = key;
            }
            sqlite3_finalize(select);
            return rc == SQLITE_DONE || rc == SQLITE_ROW;
        };
        const std::string select = reader.SelectRows();
        if (scan(select + " ORDER BY key", nullptr)) return salvage;
        salvage.complete = false;
        scan(select + " ORDER BY key DESC", &salvage.lostAfter);
        return salvage;
    }

    // Runs a prepared statement once; returns the SQLite result code.
    int Run(sqlite3_stmt* statement) {
        int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    int Write(const std::string& key, const Value* value) {
        if (value == nullptr) {
            sqlite3_bind_text(remove, 1, key.data(), static_cast<int>(key.size()),
                              SQLITE_TRANSIENT);
            return Run(remove);
        }
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert, 2, static_cast<int>(value->kind));
        int64_t checksum = 0;
        if (value->kind == Kind::Int) {
            sqlite3_bind_int(upsert, 3, value->intValue);
            checksum = Checksum(storeId, key, 0, SQLITE_INTEGER, value->intValue, 0.0, {});
        } else if (std::isnan(value->floatValue)) {
            sqlite3_bind_null(upsert, 3);
            checksum = Checksum(storeId, key, 1, SQLITE_NULL, 0, 0.0, {});
        } else {
            const auto real = static_cast<double>(value->floatValue);
            sqlite3_bind_double(upsert, 3, real);
            checksum = Checksum(storeId, key, 1, SQLITE_FLOAT, 0, real, {});
        }
        sqlite3_bind_int64(upsert, 4, checksum);
        return Run(upsert);
    }

    std::string LastError(int code) const { return settings_store::Reason(db, code); }
};

}  // namespace engine
