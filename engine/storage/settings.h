#pragma once
// Settings: the persistent key/value store of 32-bit integers and floats that the game keeps
// between runs (money, graphics level, best times).
//
// It starts in memory only, so tests never touch the user's files; Open(directory) attaches
// it to "<directory>/settings.sqlite". Reads are served from memory, which mirrors the file;
// every write commits to the file at once, so a crash of the game loses nothing written.
// Every value carries a checksum, so a changed byte is reported rather than trusted. A damaged
// file is set aside as "settings.sqlite.damaged-<time>" with a warning once a fresh store holds
// what could be read from it (until then it stays where the next run reads it again), and a
// write-ahead log that belongs to another store is set aside unused. When the file cannot be
// written (read-only location, full disk) this is logged once and the game goes on with the values
// in memory; they are saved with the next write that succeeds.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/service.h"

namespace engine {

class Runtime;

// Where the game keeps its data when no --data-dir is given: $XDG_DATA_HOME/backstreets when
// that is set to an absolute path, else ~/.local/share/backstreets. Empty when neither the
// environment nor the user database names a home directory.
std::filesystem::path DefaultDataDirectory();
// The same rule over given values (null or empty means unset), for tests.
std::filesystem::path DefaultDataDirectory(const char* xdgDataHome, const char* home);

class Settings : public Service {
public:
    static constexpr const char* kFileName = "settings.sqlite";

    explicit Settings(Runtime& runtime);
    ~Settings() override;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Attaches the store to `directory` (made if missing) and loads its values. Keys written
    // before Open and not yet saved are kept and saved into the file. Returns true when the
    // file is open for writing; false when the game goes on in memory (the reason is logged).
    bool Open(const std::filesystem::path& directory);
    // Detaches from the file; the values stay in memory.
    void Close();

    // True while writes go to a file.
    bool persistent() const;
    // The file in use or last tried; empty while in memory only.
    const std::filesystem::path& path() const { return path_; }

    // A key holds one type, the one last written. Reading it as the other type converts it (an
    // int from the whole part of a float) and warns once per key, so a hand-edited store never
    // loses a value.
    int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
    void SetInt(std::string_view key, int32_t value);
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    void SetFloat(std::string_view key, float value);
    // True when the key holds a value of either type.
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    // Every key, in memory and in the file (tests and tools).
    void DeleteAll();

    // What the player is told on screen, once each per run: progress that cannot be saved,
    // a damaged store set aside. Taking them empties the list; the log has the details.
    std::vector<std::string> TakeNotices();

    // Every key with its value, sorted by key (reports and tools).
    struct Entry {
        std::string key;
        bool isFloat = false;
        int32_t intValue = 0;
        float floatValue = 0.0f;
    };
    std::vector<Entry> Entries() const;

private:
    enum class Kind : int { Int = 0, Float = 1 };
    struct Value {
        Kind kind;
        int32_t intValue;
        float floatValue;
    };
    struct Database;
    // Lets reads look a key up without copying it into a string.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    const Value* Find(std::string_view key) const;
    void Store(std::string_view key, const Value& value);
    void Save(const std::string& key);
    bool SaveUnsaved();
    void ReportWriteFailure(const std::string& reason);
    struct Salvage;
    void ReportSalvage(const Salvage& salvage, bool intoFreshStore);
    std::optional<std::filesystem::path> ReplaceDamaged(const Salvage& salvage, std::string& why);
    void SetAsideForeignJournal();
    void NoticeCannotSave();

    Runtime& runtime_;
    std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> values_;
    std::set<std::string> unsaved_;  // written in memory, not yet in the file
    std::unique_ptr<Database> database_;
    std::filesystem::path path_;
    bool writeFailing_ = false;
    std::vector<std::string> notices_;
    bool toldCannotSave_ = false;
};

}  // namespace engine
