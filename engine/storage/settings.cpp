// Settings: opening the store, setting damaged ones aside, and reading and saving values.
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
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/core/fnv1a.h"
#include "engine/core/json_text.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "engine/storage/settings_database.h"

namespace engine {

namespace {

// Uses UTC, so the names built from it in SetAside and SetAsideForeignJournal do not jump with the
// local clock's seasonal changes. The resolution is one second, so both callers must add a number
// when a name is already taken.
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
    // The new name stays in the same folder, so the move is a plain rename within one file system
    // and needs no room for a copy.
    const std::string base = path.string() + ".damaged-" + TimeStamp();
    fs::path aside = base;
    std::error_code ec;
    // On POSIX a rename silently replaces an existing file, so a taken name has to be avoided
    // here. A second store set aside within the same second gets the suffix "-2", a third "-3".
    // The "-wal" name is tested as well, because the log is moved to it below.
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside.string() + "-wal", ec); ++n) {
        aside = base + "-" + std::to_string(n);
    }
    // The store goes first: if this rename fails, nothing has been touched yet and the journals
    // still lie beside their file.
    fs::rename(path, aside, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    // SQLite finds a journal by the name of its database, so each one takes the new name of the
    // store. The damaged copy then stays readable together with its log.
    for (const char* journal : {"-wal", "-journal"}) {
        const fs::path from = path.string() + journal;
        if (!fs::exists(from, ec)) continue;
        if (fs::file_size(from, ec) == 0 && !ec) {
            fs::remove(from, ec);  // an empty log holds nothing to keep
        } else {
            fs::rename(from, aside.string() + journal, ec);
        }
    }
    // The shared-memory file is just an index of the log, which SQLite rebuilds when needed, so it
    // is removed instead of kept.
    fs::remove(path.string() + "-shm", ec);
    return aside;
}

}  // namespace

// With xdgDataHome "/data" the result is "/data/backstreets". With "data", which is relative, and
// home "/home/u" it is "/home/u/.local/share/backstreets". With neither usable it is an empty
// path, which Open takes as memory only.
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
    // The browser build keeps saved progress in its IndexedDB-backed folder.
    if (const std::filesystem::path mount = platform::SavedDataMount(); !mount.empty())
        return mount;
    const char* home = std::getenv("HOME");
    std::string userHome;
    // Without HOME the user database is asked. The entry's strings lie in the local buffer, so the
    // folder is copied to userHome, which lives until the call at the end.
    if (home == nullptr || *home == '\0') {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r returns 0 with a null result when the user has no entry, so the return code
        // alone does not prove that one was found.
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

// A failed write does not drop the connection, so this stays true while saves are failing.
bool Settings::persistent() const {
    return database_ != nullptr;
}

// Works in stages: a foreign log is moved away, the file is probed without being changed, and then
// it is opened for writing. Damage at either of the last two steps leads to salvage and a fresh
// store, and a store that cannot be written is still read if possible. The values found are then
// merged with the unsaved writes. On every path past the empty-directory check, values_ is
// replaced by that merge, so values already saved to an earlier store are not carried into this
// one.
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
        // A file another game process is setting up right now is empty too, for a moment.
        const bool settled = fs::last_write_time(path_, ec) <
                             fs::file_time_type::clock::now() - std::chrono::seconds(10);
        if (fs::file_size(path_, ec) == 0 && !ec && settled)
            runtime_.log.Warningf(
                "Settings: {} is empty (no saved values); a fresh store starts in it",
                path_.string());
        // Has to come before the probe, which reads the file together with its log: a foreign log
        // would make a sound store look damaged.
        SetAsideForeignJournal();
        // The temporary connection closes at the end of this statement, so the probe holds no lock
        // when the file is opened for writing.
        result = Database().Open(path_, Database::Mode::Probe);
        // The probe decides on damage alone. A file that is busy or cannot be opened read-only
        // gets its verdict from the real open, which also waits for other processes.
        if (result.outcome == Database::Outcome::Unavailable)
            result.outcome = Database::Outcome::Ok;  // decided below
    }
    if (result.outcome == Database::Outcome::Ok) result = database->OpenWaitingForOthers(path_);
    std::optional<Salvage> salvaged;
    bool salvageOnlyInMemory = false;
    // Reached with damage found by the probe or by the open for writing, since the latter checks
    // the file again.
    if (result.outcome == Database::Outcome::Damaged) {
        database = std::make_unique<Database>();  // release the damaged file before moving it
        salvaged = Database::SalvageRows(path_);
        std::string why;
        if (auto aside = ReplaceDamaged(*salvaged, why)) {
            runtime_.log.Warningf(
                "Settings: {} is damaged ({}); moved it to {} and started a fresh store",
                path_.string(), result.reason, aside->string());
            ReportSalvage(*salvaged, true);
            notices_.push_back(fmt::format(
                "Your saved progress was damaged. It was set aside as {} and a fresh save "
                "was started with what could be read.",
                aside->filename().string()));
            // This outcome can be a failure too; it is then handled by the block below like any
            // other store that cannot be written.
            result = database->OpenWaitingForOthers(path_);
        } else {
            // Until a fresh store holds what could be read, the damaged one stays where the
            // next run finds it and reads it again.
            runtime_.log.Warningf(
                "Settings: {} is damaged ({}) and no fresh store could be written in its place "
                "({}); it stays as it is and is read again next time; settings are kept in "
                "memory for this run",
                path_.string(), result.reason, why);
            ReportSalvage(*salvaged, false);
            notices_.push_back(
                "Your saved progress is damaged and cannot be repaired now (the disk may be "
                "full). What could be read is used for this run and the repair is tried again "
                "next time.");
            // With no database the read-only attempt below is skipped, as the salvaged rows
            // already hold what the file could give.
            database.reset();
            salvageOnlyInMemory = true;
        }
    }
    if (database != nullptr && result.outcome != Database::Outcome::Ok) {
        runtime_.log.Warningf(
            "Settings: cannot write {} ({}); settings are kept in memory for this run",
            path_.string(), result.reason);
        // Still show what was saved before, if the file can be read.
        database = std::make_unique<Database>();
        const Database::Result frozen = database->Open(path_, Database::Mode::Frozen);
        if (frozen.outcome != Database::Outcome::Ok) database.reset();
        if (frozen.outcome == Database::Outcome::Damaged) {
            runtime_.log.Warningf(
                "Settings: {} is damaged ({}); it stays as it is and is read again next time",
                path_.string(), frozen.reason);
            salvaged = Database::SalvageRows(path_);
            ReportSalvage(*salvaged, false);
            salvageOnlyInMemory = true;
        }
    }

    // A non-null database is not enough: after a failed open for writing it may be the read-only
    // one, which must not become database_.
    const bool writable = database != nullptr && result.outcome == Database::Outcome::Ok;
    if (!writable) NoticeCannotSave();
    decltype(values_) merged;
    if (database != nullptr) {
        merged.insert(database->loaded.begin(), database->loaded.end());
        for (const std::string& key : database->skippedRows) {
            runtime_.log.Warningf(
                "Settings: {} holds no valid value for key \"{}\"; it reads as absent",
                path_.string(), PrintableText(key));
        }
    }
    // What was read from a damaged store that could not be replaced is still this run's.
    if (salvageOnlyInMemory) merged.insert(salvaged->values.begin(), salvaged->values.end());
    // Writes made before the file was open are newer than the file.
    for (const std::string& key : unsaved_) {
        // Find still looks in the old values_, because merged takes its place after this loop. A
        // key in unsaved_ that has no value there was deleted.
        if (const Value* value = Find(key)) {
            merged[key] = *value;
        } else if (!salvaged || !salvaged->values.contains(key)) {
            merged.erase(key);
        }
    }
    // values_ and database_ must both be in place before SaveUnsaved, which looks up each pending
    // key in the first and writes through the second. If that save fails, the keys stay in
    // unsaved_ for the next write, and Open still returns true.
    values_ = std::move(merged);
    if (!writable) return false;
    database_ = std::move(database);
    SaveUnsaved();
    return true;
}

// Builds the new store completely under a side name before the damaged one is moved, so a full
// disk or a failed write leaves the damaged file where it was. Returns the name it was moved to,
// or nothing with the reason in `why`.
std::optional<std::filesystem::path> Settings::ReplaceDamaged(const Salvage& salvage,
                                                              std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path fresh = path_.string() + ".fresh";
    // Removes the journals along with the file, since a leftover log would be replayed over the
    // next store built under this name. It overwrites ec, so a message must be taken from ec
    // before this is called.
    auto removeFresh = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(fresh.string() + suffix, ec);
    };
    removeFresh();  // left by a run that stopped here
    {
        Database building;
        // Opening for writing also creates the table and gives the store its own random identity.
        // Write computes each checksum under that identity, so salvaged rows are signed anew
        // rather than copied with their old checksums.
        Database::Result made = building.Open(fresh, Database::Mode::ReadWrite);
        if (made.outcome == Database::Outcome::Ok) {
            // One transaction holds all rows, so a failure part way commits none of them.
            int rc = building.Execute("BEGIN IMMEDIATE");
            for (auto it = salvage.values.begin(); rc == SQLITE_OK && it != salvage.values.end();
                 ++it)
                rc = building.Write(it->first, &it->second);
            if (rc == SQLITE_OK) rc = building.Execute("COMMIT");
            if (rc != SQLITE_OK) made = {Database::Outcome::Unavailable, building.LastError(rc)};
        }
        if (made.outcome != Database::Outcome::Ok) {
            why = made.reason;
            // The connection is closed before its files are removed; otherwise SQLite would still
            // hold them open. The reason was copied to `why` first.
            building.Close();
            removeFresh();
            return std::nullopt;
        }
        building.Close();  // the last connection folds the log into the file
    }
    // SQLite deletes the log when the last connection closes after folding it in. A log still
    // there means that some rows may be in it and not in the file, and renaming the file alone
    // would lose them.
    if (fs::exists(fresh.string() + "-wal", ec)) {
        why = "its log could not be written into it";
        removeFresh();
        return std::nullopt;
    }
    std::string moveError;
    std::optional<fs::path> aside = SetAside(path_, moveError);
    if (!aside) {
        why = moveError;
        removeFresh();
        return std::nullopt;
    }
    // Between SetAside and this rename no store exists under path_, so a failure here has to undo
    // the move.
    fs::rename(fresh, path_, ec);
    if (ec) {
        why = ec.message();
        // Puts the damaged store and its journals back under their own names, so that the next run
        // finds and reads them again. The "-shm" file that SetAside removed needs no restoring.
        fs::rename(*aside, path_, ec);
        for (const char* journal : {"-wal", "-journal"})
            if (fs::exists(aside->string() + journal, ec))
                fs::rename(aside->string() + journal, path_.string() + journal, ec);
        removeFresh();
        return std::nullopt;
    }
    return aside;
}

// A write-ahead log is replayed over the file it lies beside whatever store wrote it. One
// that makes a sound file damaged, or names another store's identity, is another store's:
// it is moved aside rather than let replace this store's values.
void Settings::SetAsideForeignJournal() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path log = path_.string() + "-wal";
    // A missing or empty log cannot change the store. One whose size cannot be read is left alone.
    if (!fs::exists(log, ec) || fs::file_size(log, ec) == 0 || ec) return;
    std::string reason;
    {
        Database alone;
        // If the file is not sound by itself, the log cannot be blamed for the damage, so it stays
        // beside the store and the salvage in Open can read its rows too.
        if (alone.Open(path_, Database::Mode::Frozen).outcome != Database::Outcome::Ok) return;
        Database viewed;
        const Database::Result withLog = viewed.Open(path_, Database::Mode::Probe);
        if (withLog.outcome == Database::Outcome::Damaged) {
            reason = "with it the store reads as damaged: " + withLog.reason;
        } else if (withLog.outcome == Database::Outcome::Ok && alone.checked &&
                   (!viewed.checked || viewed.storeId != alone.storeId)) {
            reason = "it was written by another store";
        }
    }
    if (reason.empty()) return;
    const std::string base = log.string() + ".foreign-" + TimeStamp();
    fs::path aside = base;
    for (int n = 2; fs::exists(aside, ec); ++n) aside = base + "-" + std::to_string(n);
    // Both connections were closed at the end of the block above, so the log is not in use by this
    // function when it is renamed.
    fs::rename(log, aside, ec);
    if (ec) {
        runtime_.log.Warningf(
            "Settings: {} does not belong to {} ({}) and could not be moved "
            "aside ({})",
            log.string(), path_.string(), reason, ec.message());
        return;
    }
    // The shared-memory file indexes the log just moved. It goes along, so that SQLite does not
    // meet an index for a log that is no longer there.
    const fs::path shm = path_.string() + "-shm";
    if (fs::exists(shm, ec)) fs::rename(shm, aside.string() + "-shm", ec);
    runtime_.log.Warningf(
        "Settings: {} does not belong to {} ({}); moved it to {} and read the store without it",
        log.string(), path_.string(), reason, aside.string());
    notices_.push_back(fmt::format(
        "A journal file beside your saved progress came from another save. It was set aside as "
        "{} and not used.",
        aside.filename().string()));
}

void Settings::ReportSalvage(const Salvage& salvage, bool intoFreshStore) {
    // The map has no fixed order; sorting the keys makes the log line the same for the same store.
    std::vector<std::string> keys;
    for (const auto& [key, value] : salvage.values) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    std::string carried;
    for (const std::string& key : keys)
        carried += (carried.empty() ? "\"" : ", \"") + PrintableText(key) + "\"";
    if (keys.empty()) {
        runtime_.log.Warning("Settings: no value could be read from the damaged store");
    } else {
        runtime_.log.Warningf("Settings: {} {} values from the damaged store {}: {}",
                              intoFreshStore ? "carried" : "read", keys.size(),
                              intoFreshStore ? "into the fresh one" : "for this run", carried);
    }
    // These keys went through PrintableText when the rows were salvaged, so they are logged as
    // they are.
    for (const auto& [key, why] : salvage.invalidRows)
        runtime_.log.Warningf("Settings: not trusted and left in the damaged store: \"{}\" ({})",
                              key, why);
    if (!salvage.complete) {
        // Both bounds are empty when neither the forward nor the backward scan reached a row. If
        // the forward scan stopped after "b" and the backward one got down to "m", the loss lies
        // between "b" and "m". If one scan reached nothing, its bound is reported as the first or
        // last key.
        if (salvage.lostAfter.empty() && salvage.lostBefore.empty()) {
            runtime_.log.Warning(
                "Settings: lost every value of the damaged store: its table cannot be read");
        } else {
            runtime_.log.Warningf(
                "Settings: lost the values stored between \"{}\" and \"{}\" (unreadable part of "
                "the file)",
                salvage.lostAfter.empty() ? "the first key" : salvage.lostAfter,
                salvage.lostBefore.empty() ? "the last key" : salvage.lostBefore);
        }
    }
}

// Leaves values_ and unsaved_ alone, so writes that did not reach this file are still pending for
// the next Open.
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
    if (value == nullptr) return defaultValue;
    if (value->kind == Kind::Int) return value->intValue;
    const float stored = value->floatValue;
    if (!std::isfinite(stored)) return defaultValue;
    // Cuts toward zero and then limits the range, because converting an out-of-range number to
    // int32_t is undefined: 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647. The work is done
    // in double, which holds both int32_t limits exactly, while float does not. NaN and the
    // infinities have already returned the default.
    const auto whole = static_cast<int32_t>(std::clamp(
        std::trunc(static_cast<double>(stored)), double{std::numeric_limits<int32_t>::min()},
        double{std::numeric_limits<int32_t>::max()}));
    runtime_.log.WarningOnce(
        fmt::format("Settings.otherType.{}", key),
        fmt::format("Settings: \"{}\" holds the real number {}; read as the whole number {}", key,
                    stored, whole));
    return whole;
}

float Settings::GetFloat(std::string_view key, float defaultValue) const {
    const Value* value = Find(key);
    if (value == nullptr) return defaultValue;
    if (value->kind == Kind::Float) return value->floatValue;
    runtime_.log.WarningOnce(
        fmt::format("Settings.otherType.{}", key),
        fmt::format("Settings: \"{}\" holds the whole number {}; read as a real number", key,
                    value->intValue));
    // A float holds whole numbers exactly up to 16777216; beyond that the result may be rounded,
    // so 16777217 reads as 16777216. The stored integer is not changed.
    return static_cast<float>(value->intValue);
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

// Memory is updated before Save, because the write takes the value from values_ and a missing
// entry there would be written as a deletion.
void Settings::Store(std::string_view key, const Value& value) {
    std::string name(key);
    values_[name] = value;
    Save(name);
}

void Settings::DeleteKey(std::string_view key) {
    // Copied before the erase, so the name stays valid even if `key` views the string held in the
    // map.
    std::string name(key);
    // With a file attached the deletion is sent even when memory lacks the key, because a row
    // skipped at load for holding no valid value may still be stored under it.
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
    // Records the keys as pending deletions before the map is emptied. If the delete below fails,
    // or no file is attached yet, a later SaveUnsaved finds no value for them and removes their
    // rows.
    for (const auto& [key, value] : values_) unsaved_.insert(key);
    values_.clear();
    if (database_ == nullptr) return;
    if (const int rc = database_->Run(database_->removeAll); rc != SQLITE_OK) {
        ReportWriteFailure(database_->LastError(rc));
        return;
    }
    // The table is now empty, as memory is, so older pending writes and deletions have nothing
    // left to do.
    unsaved_.clear();
    platform::PersistSavedData();
}

void Settings::Save(const std::string& key) {
    // The key is marked first and unmarked after a successful commit, so a failed write is tried
    // again with the next one.
    unsaved_.insert(key);
    if (database_ != nullptr) SaveUnsaved();
}

// Brings the file level with memory for the pending keys. Just names are kept in unsaved_, so a
// key changed three times while saving failed is written once, with its latest value. On failure
// the whole set stays pending.
bool Settings::SaveUnsaved() {
    if (unsaved_.empty()) return true;
    // One write commits on its own; a backlog from a failing spell goes in one transaction.
    const bool batch = unsaved_.size() > 1;
    int rc = batch ? database_->Execute("BEGIN IMMEDIATE") : SQLITE_OK;
    for (auto it = unsaved_.begin(); rc == SQLITE_OK && it != unsaved_.end(); ++it) {
        // Find returns null for a deleted key, and Write turns that into the removal of its row.
        rc = database_->Write(*it, Find(*it));
    }
    if (rc == SQLITE_OK && batch) rc = database_->Execute("COMMIT");
    if (rc != SQLITE_OK) {
        // Taken before the rollback, since the next call on the connection replaces SQLite's error
        // message.
        const std::string reason = database_->LastError(rc);
        // The result is ignored: if BEGIN itself failed, there is no transaction to end.
        if (batch) database_->Execute("ROLLBACK");
        ReportWriteFailure(reason);
        return false;
    }
    unsaved_.clear();
    platform::PersistSavedData();
    // Logs the recovery once per failing spell; ReportWriteFailure sets the flag again at the next
    // failure.
    if (writeFailing_) {
        writeFailing_ = false;
        runtime_.log.Infof("Settings: saved to {} again", path_.string());
    }
    return true;
}

std::vector<std::string> Settings::TakeNotices() {
    return std::exchange(notices_, {});
}

// Both Open and ReportWriteFailure come here, and the flag is not reset, so the player sees this
// message once however many saves fail.
void Settings::NoticeCannotSave() {
    if (toldCannotSave_) return;
    toldCannotSave_ = true;
    notices_.push_back(
        fmt::format("Progress cannot be saved: {} cannot be written (read-only or full disk). "
                    "You can play on, but what changes now may be lost when you quit.",
                    path_.parent_path().string()));
}

void Settings::ReportWriteFailure(const std::string& reason) {
    // Set on each failure, even when the warning below has already been logged, so that
    // SaveUnsaved can tell when saving works again.
    writeFailing_ = true;
    NoticeCannotSave();
    runtime_.log.WarningOnce(
        "settings-write-failure",
        fmt::format("Settings: cannot save to {} ({}); the game goes on with the values in "
                    "memory",
                    path_.string(), reason));
}

}  // namespace engine
