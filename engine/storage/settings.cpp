#include "engine/storage/settings.h"

#include <algorithm>

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/runtime.h"

namespace engine {

namespace {

// Long enough to ride out another game process's commit, short enough not to stall a frame
// for long when the other process is stuck.
constexpr int kBusyTimeoutMilliseconds = 1000;
// Opening happens once, at start-up, where waiting is cheap and giving up would leave the
// whole run unsaved; a loaded machine can keep another process's first set-up of the file
// going for over a second.
constexpr int kOpenWaitMilliseconds = 10000;

bool IsDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string Reason(sqlite3* db, int code) {
    if (db != nullptr && sqlite3_errcode(db) == code) return sqlite3_errmsg(db);
    return sqlite3_errstr(code);
}

// A read-only URI for a file we cannot write next to: "immutable" lets SQLite read a WAL
// store without creating its shared-memory file.
std::string ReadOnlyUri(const std::filesystem::path& path) {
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

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Moves a damaged store and its journals aside, so that nothing in them is lost and a fresh
// store never replays a stale write-ahead log.
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& path,
                                              std::string& error) {
    namespace fs = std::filesystem;
    const std::string base = path.string() + ".damaged-" + TimeStamp();
    fs::path aside = base;
    std::error_code ec;
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside.string() + "-wal", ec); ++n) {
        aside = base + "-" + std::to_string(n);
    }
    fs::rename(path, aside, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    for (const char* journal : {"-wal", "-journal"}) {
        const fs::path from = path.string() + journal;
        if (fs::exists(from, ec)) fs::rename(from, aside.string() + journal, ec);
    }
    fs::remove(path.string() + "-shm", ec);
    return aside;
}

}  // namespace

// The SQLite side: one connection, its prepared statements, and the rows it loaded.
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
    }

    // Switching a new file to WAL needs a lock that SQLite does not wait for, so another game
    // process opening the same store at the same moment is waited out here.
    Result OpenWaitingForOthers(const std::filesystem::path& path) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenWaitMilliseconds);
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
        return {IsDamage(code) ? Outcome::Damaged : Outcome::Unavailable, Reason(db, code), code};
    }

    int Execute(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // ReadWrite is the store in use. Probe reads a file without changing it: opening it for
    // writing could let SQLite fold a write-ahead log into a damaged file, or delete the log,
    // before it is set aside. Frozen reads a file next to which nothing can be written.
    enum class Mode { ReadWrite, Probe, Frozen };

    Result Open(const std::filesystem::path& path, Mode mode) {
        const bool writable = mode == Mode::ReadWrite;
        const std::string name = mode == Mode::Frozen ? ReadOnlyUri(path) : path.string();
        const int flags = writable
                              ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                              : SQLITE_OPEN_READONLY | (mode == Mode::Frozen ? SQLITE_OPEN_URI : 0);
        if (const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr); rc != SQLITE_OK)
            return Fail(rc);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
        if (writable && sqlite3_db_readonly(db, "main") == 1)
            return {Outcome::Unavailable, "the file is read-only"};
        if (writable) {
            if (const int rc = Execute("PRAGMA journal_mode=WAL"); rc != SQLITE_OK) return Fail(rc);
            if (const int rc = Execute("PRAGMA synchronous=NORMAL"); rc != SQLITE_OK)
                return Fail(rc);
        }
        if (Result check = QuickCheck(); check.outcome != Outcome::Ok) return check;
        if (writable) {
            const int rc = Execute(
                "CREATE TABLE IF NOT EXISTS settings ("
                " key TEXT PRIMARY KEY NOT NULL,"
                " type INTEGER NOT NULL,"
                " value"
                ") WITHOUT ROWID");
            if (rc != SQLITE_OK) return Fail(rc);
        }
        if (Result load = Load(writable); load.outcome != Outcome::Ok) return load;
        if (!writable) return {Outcome::Ok, {}};
        if (Result r = Prepare(
                "INSERT OR REPLACE INTO settings (key, type, value) VALUES (?1, ?2, ?3)", upsert);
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
        if ((rc & 0xff) == SQLITE_ERROR) return {Outcome::Damaged, Reason(db, rc)};
        return Fail(rc);
    }

    Result Load(bool tableMustExist) {
        sqlite3_stmt* select = nullptr;
        int rc =
            sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &select, nullptr);
        if (rc != SQLITE_OK) {
            // A file made before the table existed (an empty file, a run cut short) has no values.
            if (!tableMustExist && (rc & 0xff) == SQLITE_ERROR &&
                sqlite3_strglob("no such table*", sqlite3_errmsg(db)) == 0)
                return {Outcome::Ok, {}};
            if ((rc & 0xff) == SQLITE_ERROR) return {Outcome::Damaged, Reason(db, rc)};
            return Fail(rc);
        }
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            const unsigned char* keyText = sqlite3_column_text(select, 0);
            const std::string key =
                keyText != nullptr ? reinterpret_cast<const char*>(keyText) : "";
            const int64_t type = sqlite3_column_int64(select, 1);
            const int storage = sqlite3_column_type(select, 2);
            if (type == static_cast<int>(Kind::Int) && storage == SQLITE_INTEGER) {
                const int64_t value = sqlite3_column_int64(select, 2);
                if (value >= std::numeric_limits<int32_t>::min() &&
                    value <= std::numeric_limits<int32_t>::max()) {
                    loaded[key] = Value{Kind::Int, static_cast<int32_t>(value), 0.0f};
                    continue;
                }
            } else if (type == static_cast<int>(Kind::Float) &&
                       (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER ||
                        storage == SQLITE_NULL)) {
                // NaN is kept as NULL, as SQLite has no NaN.
                const float value = storage == SQLITE_NULL
                                        ? std::numeric_limits<float>::quiet_NaN()
                                        : static_cast<float>(sqlite3_column_double(select, 2));
                loaded[key] = Value{Kind::Float, 0, value};
                continue;
            }
            skippedRows.push_back(key);
        }
        sqlite3_finalize(select);
        if (rc != SQLITE_DONE) return Fail(rc);
        return {Outcome::Ok, {}};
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
        if (value->kind == Kind::Int) {
            sqlite3_bind_int(upsert, 3, value->intValue);
        } else if (std::isnan(value->floatValue)) {
            sqlite3_bind_null(upsert, 3);
        } else {
            sqlite3_bind_double(upsert, 3, static_cast<double>(value->floatValue));
        }
        return Run(upsert);
    }

    std::string LastError(int code) const { return Reason(db, code); }
};

std::filesystem::path DefaultDataDirectory(const char* xdgDataHome, const char* home) {
    if (xdgDataHome != nullptr && *xdgDataHome != '\0') {
        // Relative values are invalid by the XDG rules and are ignored.
        const std::filesystem::path xdg(xdgDataHome);
        if (xdg.is_absolute()) return xdg / "backstreets";
    }
    if (home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "backstreets";
    return {};
}

std::filesystem::path DefaultDataDirectory() {
    const char* home = std::getenv("HOME");
    std::string userHome;
    if (home == nullptr || *home == '\0') {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            userHome = found->pw_dir;
            home = userHome.c_str();
        }
    }
    return DefaultDataDirectory(std::getenv("XDG_DATA_HOME"), home);
}

Settings::Settings(Runtime& runtime) : runtime_(runtime) {}

Settings::~Settings() = default;

bool Settings::persistent() const {
    return database_ != nullptr;
}

bool Settings::Open(const std::filesystem::path& directory) {
    Close();
    if (directory.empty()) {
        runtime_.log.Warning(
            "Settings: no data directory; settings are kept in memory for this run");
        return false;
    }
    path_ = directory / kFileName;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(directory, ec);  // a failure shows when the file is opened

    auto database = std::make_unique<Database>();
    Database::Result result{Database::Outcome::Ok, {}};
    if (fs::exists(path_, ec)) {
        result = Database().Open(path_, Database::Mode::Probe);
        if (result.outcome == Database::Outcome::Unavailable)
            result.outcome = Database::Outcome::Ok;  // decided below
    }
    if (result.outcome == Database::Outcome::Ok) result = database->OpenWaitingForOthers(path_);
    if (result.outcome == Database::Outcome::Damaged) {
        database = std::make_unique<Database>();  // release the damaged file before moving it
        std::string moveError;
        if (auto aside = SetAside(path_, moveError)) {
            runtime_.log.Warningf(
                "Settings: {} is damaged ({}); moved it to {} and started a fresh store",
                path_.string(), result.reason, aside->string());
            result = database->OpenWaitingForOthers(path_);
        } else {
            runtime_.log.Warningf(
                "Settings: {} is damaged ({}) and could not be moved aside ({}); settings are "
                "kept in memory for this run",
                path_.string(), result.reason, moveError);
            database.reset();
        }
    }
    if (database != nullptr && result.outcome != Database::Outcome::Ok) {
        runtime_.log.Warningf(
            "Settings: cannot write {} ({}); settings are kept in memory for this run",
            path_.string(), result.reason);
        // Still show what was saved before, if the file can be read.
        database = std::make_unique<Database>();
        if (database->Open(path_, Database::Mode::Frozen).outcome != Database::Outcome::Ok)
            database.reset();
    }

    const bool writable = database != nullptr && result.outcome == Database::Outcome::Ok;
    decltype(values_) merged;
    if (database != nullptr) {
        merged.insert(database->loaded.begin(), database->loaded.end());
        for (const std::string& key : database->skippedRows) {
            runtime_.log.Warningf(
                "Settings: {} holds no valid value for key \"{}\"; it reads as absent",
                path_.string(), key);
        }
    }
    // Writes made before the file was open are newer than the file.
    for (const std::string& key : unsaved_) {
        if (const Value* value = Find(key)) {
            merged[key] = *value;
        } else {
            merged.erase(key);
        }
    }
    values_ = std::move(merged);
    if (!writable) return false;
    database_ = std::move(database);
    SaveUnsaved();
    return true;
}

void Settings::Close() {
    database_.reset();
    path_.clear();
}

const Settings::Value* Settings::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int32_t Settings::GetInt(std::string_view key, int32_t defaultValue) const {
    const Value* value = Find(key);
    return value != nullptr && value->kind == Kind::Int ? value->intValue : defaultValue;
}

float Settings::GetFloat(std::string_view key, float defaultValue) const {
    const Value* value = Find(key);
    return value != nullptr && value->kind == Kind::Float ? value->floatValue : defaultValue;
}

bool Settings::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

void Settings::SetInt(std::string_view key, int32_t value) {
    Store(key, Value{Kind::Int, value, 0.0f});
}

void Settings::SetFloat(std::string_view key, float value) {
    Store(key, Value{Kind::Float, 0, value});
}

void Settings::Store(std::string_view key, const Value& value) {
    std::string name(key);
    values_[name] = value;
    Save(name);
}

void Settings::DeleteKey(std::string_view key) {
    std::string name(key);
    if (values_.erase(name) == 0 && database_ == nullptr) return;
    Save(name);
}

std::vector<Settings::Entry> Settings::Entries() const {
    std::vector<Entry> entries;
    entries.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        entries.push_back({key, value.kind == Kind::Float, value.intValue, value.floatValue});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return entries;
}

void Settings::DeleteAll() {
    for (const auto& [key, value] : values_) unsaved_.insert(key);
    values_.clear();
    if (database_ == nullptr) return;
    if (const int rc = database_->Run(database_->removeAll); rc != SQLITE_OK) {
        ReportWriteFailure(database_->LastError(rc));
        return;
    }
    unsaved_.clear();
}

void Settings::Save(const std::string& key) {
    unsaved_.insert(key);
    if (database_ != nullptr) SaveUnsaved();
}

bool Settings::SaveUnsaved() {
    if (unsaved_.empty()) return true;
    // One write commits on its own; a backlog from a failing spell goes in one transaction.
    const bool batch = unsaved_.size() > 1;
    int rc = batch ? database_->Execute("BEGIN IMMEDIATE") : SQLITE_OK;
    for (auto it = unsaved_.begin(); rc == SQLITE_OK && it != unsaved_.end(); ++it) {
        rc = database_->Write(*it, Find(*it));
    }
    if (rc == SQLITE_OK && batch) rc = database_->Execute("COMMIT");
    if (rc != SQLITE_OK) {
        const std::string reason = database_->LastError(rc);
        if (batch) database_->Execute("ROLLBACK");
        ReportWriteFailure(reason);
        return false;
    }
    unsaved_.clear();
    if (writeFailing_) {
        writeFailing_ = false;
        runtime_.log.Infof("Settings: saved to {} again", path_.string());
    }
    return true;
}

void Settings::ReportWriteFailure(const std::string& reason) {
    writeFailing_ = true;
    runtime_.log.WarningOnce(
        "settings-write-failure",
        fmt::format("Settings: cannot save to {} ({}); the game goes on with the values in "
                    "memory",
                    path_.string(), reason));
}

}  // namespace engine
