/*
 * Exercises a store of integer and float settings kept in an SQLite file, mostly by acting out
 * several runs of the game on one scratch directory. A Runtime stands for one run: it is created,
 * its store opened and used, and its end closes the file so that the next Runtime reads what was
 * really saved. Between runs the tests change the file through raw bytes or plain SQL, then judge
 * the next run by the values it reads, its log, its notices for the player and the files it set
 * aside. Tests that limit file sizes or kill a writer do so in child processes, which report by
 * exit status or a pipe.
 */
#include "engine/storage/settings.h"

#include <signal.h>
#include <sqlite3.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "engine/services/frame_services.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The stream closes on return, so the bytes are in place before a store
// opens the path.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Matches by prefix and looks only at the top level of the directory. A log set aside along with
// its store matches as well, so one damaged store with a log counts as two.
std::vector<fs::path> DamagedCopies(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().filename().string().starts_with("settings.sqlite.damaged-"))
            found.push_back(entry.path());
    }
    return found;
}

// A scratch data directory per test, and a fresh Runtime per simulated program run.
class SettingsTest : public ::testing::Test {
protected:
    fs::path directory;

    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the string must be writable, and
        // afterwards it holds the real directory name.
        std::string pattern = (fs::path(::testing::TempDir()) / "settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        // A test may have taken write permission off the directory, and then its files could not
        // be deleted. The error code overloads keep a failed cleanup from throwing.
        std::error_code ec;
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(directory, ec);
    }
    // DamagedCopies and several tests spell this name out as settings.sqlite, so a change to
    // kFileName has to reach them too.
    fs::path File() const { return directory / Settings::kFileName; }

    // Runs `body` against a store opened in a run of its own, as one launch of the game.
    template <class Body>
    void Run(Body body) {
        // The store lives inside this local, so `settings` must not be used once Run returns. A
        // fresh Runtime also means an empty log, which lets a test tell what this run alone
        // reported.
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        Settings& settings = runtime.Get<Settings>();
        // A failed assertion returns from Run alone: `body` is skipped but the calling test goes
        // on. In the same way an ASSERT inside `body` leaves only the lambda.
        ASSERT_TRUE(settings.Open(directory));
        body(settings, runtime);
    }
    // A store as the game wrote it before its values carried checksums, holding `rows`
    // ("('Money', 0, 5), ...").
    void WriteStoreWithoutChecksums(const std::string& rows) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        // The second column is the type, 0 for a whole number and 1 for a real one. `value` is
        // declared without a type, so SQLite keeps what is inserted as it is: 2500.9 stays real
        // and 'abc' stays text, which the tests of odd rows depend on.
        const std::string sql =
            "PRAGMA journal_mode=WAL; CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type "
            "INTEGER NOT NULL, value) WITHOUT ROWID; INSERT INTO settings VALUES " +
            rows;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closing the last connection folds the write-ahead log into the main file, so the next
        // run finds one complete file.
        sqlite3_close(db);
    }
    // Runs `sql` on the store as another program would.
    void EditStore(const std::string& sql) {
        // Call this only between runs. An UPDATE made here leaves the row's stored checksum as it
        // was, which is how the tests get a value that no longer matches it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // A store of `keys` integer keys, closed cleanly: its bytes are a valid file.
    std::string ValidStoreBytes(int keys) {
        Run([&](Settings& settings, Runtime&) {
            for (int i = 0; i < keys; ++i) settings.SetInt("key" + std::to_string(i), i);
        });
        // Read only after Run has ended: while the store is open, recent writes may still be in
        // the log and not in this file.
        std::string bytes = ReadBytes(File());
        // Leaves the place free, so that the caller can write its own altered bytes there.
        fs::remove(File());
        return bytes;
    }
};

TEST_F(SettingsTest, StartsInMemoryAndTouchesNoFile) {
    // Run is not used here because it opens the store, and this test is about the time before
    // Open.
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    Settings& settings = runtime.Get<Settings>();
    settings.SetInt("Money", 100);
    EXPECT_EQ(settings.GetInt("Money"), 100);
    EXPECT_FALSE(settings.persistent());
    EXPECT_TRUE(settings.path().empty());
    // An empty directory rules out a log or a temporary file as well as the store itself.
    EXPECT_TRUE(fs::is_empty(directory));
}

TEST_F(SettingsTest, ValuesSurviveReopen) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    {
        // This scope ends the first run before the next one opens the same file.
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        Settings& settings = runtime.Get<Settings>();
        settings.SetInt("WrittenBeforeOpen", 7);  // saved when the file opens
        ASSERT_TRUE(settings.Open(directory));
        EXPECT_TRUE(settings.persistent());
        settings.SetInt("Money", -250);
        settings.SetInt("Min", std::numeric_limits<int32_t>::min());
        settings.SetInt("Max", std::numeric_limits<int32_t>::max());
        settings.SetFloat("Race1Best", 75.4f);
        // The smallest positive float is lost by any step that rounds or flushes tiny numbers to
        // zero.
        settings.SetFloat("Tiny", std::numeric_limits<float>::denorm_min());
        settings.SetFloat("Infinite", infinity);
        // NaN is not equal to itself, so the next run checks it with isnan and not with EXPECT_EQ.
        settings.SetFloat("NotANumber", nan);
        settings.SetInt("Deleted", 1);
        settings.DeleteKey("Deleted");
        settings.SetInt("Overwritten", 1);
        settings.SetInt("Overwritten", 2);
        // The key has both kinds of quote and a whole SQL statement in it. Pasted into a query it
        // would break the query or drop the table, so it must be handled as plain data.
        settings.SetInt("it's \"quoted\"; DROP TABLE settings; --", 3);
        // A run without trouble logs nothing about the store. The tests of damage rely on this
        // silence to tell a healthy run from a reported one.
        EXPECT_FALSE(runtime.log.Contains("Settings"));
    }
    Run([&](Settings& settings, Runtime& runtime) {
        EXPECT_EQ(settings.GetInt("WrittenBeforeOpen"), 7);
        EXPECT_EQ(settings.GetInt("Money"), -250);
        EXPECT_EQ(settings.GetInt("Min"), std::numeric_limits<int32_t>::min());
        EXPECT_EQ(settings.GetInt("Max"), std::numeric_limits<int32_t>::max());
        EXPECT_EQ(settings.GetFloat("Race1Best"), 75.4f);  // bit-exact
        EXPECT_EQ(settings.GetFloat("Tiny"), std::numeric_limits<float>::denorm_min());
        EXPECT_EQ(settings.GetFloat("Infinite"), infinity);
        EXPECT_TRUE(std::isnan(settings.GetFloat("NotANumber")));
        EXPECT_FALSE(settings.HasKey("Deleted"));
        EXPECT_EQ(settings.GetInt("Overwritten"), 2);
        EXPECT_EQ(settings.GetInt("it's \"quoted\"; DROP TABLE settings; --"), 3);
        EXPECT_FALSE(runtime.log.Contains("Settings"));
        settings.DeleteAll();
        EXPECT_FALSE(settings.HasKey("Money"));
    });
    // A third run shows that DeleteAll reached the file and did not just clear the values in
    // memory.
    Run([](Settings& settings, Runtime&) { EXPECT_FALSE(settings.HasKey("Money")); });
}

TEST_F(SettingsTest, AKeyHoldsOneTypeAndTheOtherTypeReadsItConverted) {
    Run([](Settings& settings, Runtime& runtime) {
        EXPECT_FALSE(settings.HasKey("Missing"));
        EXPECT_EQ(settings.GetInt("Missing"), 0);
        EXPECT_EQ(settings.GetFloat("Missing"), 0.0f);
        // The fallback is used because the key is absent. Without one, a missing key reads as
        // zero.
        EXPECT_EQ(settings.GetInt("Missing", 5), 5);

        settings.SetInt("Money", 100);
        EXPECT_TRUE(settings.HasKey("Money"));
        // The key exists, so the fallback 2.5 is not used: the whole number 100 is converted to
        // 100.0 and the mismatch is logged.
        EXPECT_EQ(settings.GetFloat("Money", 2.5f), 100.0f);
        EXPECT_TRUE(runtime.log.Contains("\"Money\" holds the whole number 100"));

        settings.SetFloat("Switched", 1.5f);
        settings.SetInt("Switched", 4);  // the later write's type wins
        EXPECT_EQ(settings.GetInt("Switched"), 4);
        settings.SetFloat("Best", -250.75f);
        // The fraction is cut toward zero: -250.75 gives -250, where rounding down would give
        // -251.
        EXPECT_EQ(settings.GetInt("Best"), -250);  // the whole part
        EXPECT_TRUE(runtime.log.Contains(
            "\"Best\" holds the real number -250.75; read as the whole number -250"));
    });
    Run([](Settings& settings, Runtime&) {
        EXPECT_EQ(settings.GetInt("Money"), 100);
        EXPECT_EQ(settings.GetInt("Switched"), 4);
        // Reading "Best" as a whole number in the run before did not rewrite it, so the stored
        // value still has its fraction.
        EXPECT_EQ(settings.GetFloat("Best"), -250.75f);
    });
}

// A hand-edited store of the time before checksums: the money written as a real number is
// read, never lost.
TEST_F(SettingsTest, NumberOfTheOtherTypeInTheFileIsReadNotLost) {
    // The row says type 0, a whole number, but holds a real one. 2500.9 must read as 2500, since
    // the fraction is cut off and not rounded up to 2501.
    WriteStoreWithoutChecksums("('Money', 0, 2500.9)");
    Run([](Settings& settings, Runtime& runtime) {
        EXPECT_EQ(settings.GetInt("Money"), 2500);
        EXPECT_TRUE(runtime.log.Contains("read as the whole number 2500"));
    });
}

TEST_F(SettingsTest, DamagedFileIsSetAsideAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string valid = ValidStoreBytes(600);  // several pages
    // More than two pages of 4096 bytes, so that the cases below damage table pages and not just
    // the first page.
    ASSERT_GT(valid.size(), 8192u);
    // The first 100 bytes are SQLite's file header. Keeping them makes the file look genuine until
    // its pages are read. The filler comes from a fixed formula, so a failure can be repeated: at
    // i = 100, 791900 % 251 gives the byte 246.
    std::string junkAfterHeader = valid.substr(0, 100);
    for (size_t i = 100; i < valid.size(); ++i)
        junkAfterHeader += static_cast<char>((i * 7919) % 251);
    std::string garbage;
    for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 31 + 7) % 256);
    // The cases fail at different depths: no SQLite header at all, a header followed by junk, and
    // real pages that stop short. Half of a whole number of pages plus 100 bytes never falls on a
    // page boundary, so the cut is inside a page.
    const std::vector<Case> cases = {
        {"garbage bytes", garbage},
        {"truncated file", valid.substr(0, valid.size() / 2 + 100)},
        {"good header, junk after it", junkAfterHeader},
        {"text file", "Money=100\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory. Copies left by the case before would upset the count of
        // files set aside.
        for (const auto& entry : fs::directory_iterator(directory)) fs::remove(entry.path());
        WriteBytes(File(), c.bytes);
        // A log beside the store belongs to it. It has to move away with the damaged file, or it
        // would lie next to the fresh store as if it were that store's log.
        WriteBytes(directory / "settings.sqlite-wal", "stale log of the damaged file");

        Run([&](Settings& settings, Runtime& runtime) {
            EXPECT_TRUE(runtime.log.Contains("is damaged"));
            const std::vector<std::string> notices = settings.TakeNotices();
            ASSERT_EQ(notices.size(), 1u);
            // Only the start is compared, because the rest of the copy's name is not fixed.
            EXPECT_TRUE(
                notices[0].starts_with("Your saved progress was damaged. It was set aside as "
                                       "settings.sqlite.damaged-"))
                << notices[0];
            // The valid store held 1 under this key, so 0 means it is absent: none of these four
            // files gives the value back.
            EXPECT_EQ(settings.GetInt("key1"), 0);
            settings.SetInt("Money", 42);
        });
        const std::vector<fs::path> aside = DamagedCopies(directory);
        ASSERT_EQ(aside.size(), 2u);  // the file and its log, both kept as they were
        for (const fs::path& copy : aside) {
            // The log keeps its -wal ending under the new name, which tells the two copies apart.
            // Both must hold exactly the bytes written above, so setting aside may move them but
            // not alter them.
            const bool isLog = copy.string().ends_with("-wal");
            EXPECT_EQ(ReadBytes(copy), isLog ? "stale log of the damaged file" : c.bytes);
        }
        // The next run shows that the fresh store was really saved and that the damage is reported
        // once, not at every start.
        Run([](Settings& settings, Runtime& runtime) {
            EXPECT_EQ(settings.GetInt("Money"), 42);
            EXPECT_FALSE(runtime.log.Contains("damaged"));
        });
    }
}

TEST_F(SettingsTest, SQLiteFileOfAnotherShapeIsSetAside) {
    // This is a sound SQLite file with a table of the right name but the wrong columns. It has to
    // be treated as damaged although SQLite itself finds nothing wrong with it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE settings (name TEXT, data BLOB)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    Run([](Settings& settings, Runtime& runtime) {
        EXPECT_TRUE(runtime.log.Contains("is damaged"));
        settings.SetInt("Money", 1);
    });
    // Just one copy this time, since the closed database left no log beside it.
    EXPECT_EQ(DamagedCopies(directory).size(), 1u);
}

// One damaged page loses only the rows on it: the rest is carried into the fresh store and
// the log says what was lost.
TEST_F(SettingsTest, DamagedStoreKeepsEveryRowThatCanStillBeRead) {
    const std::string valid = ValidStoreBytes(3000);
    const size_t pageSize = 4096;
    ASSERT_GT(valid.size(), 6 * pageSize);
    std::string damaged = valid;
    // With 24 pages, for example, this picks page 12, bytes 49152 to 53247. The whole page is
    // overwritten, its own header included, so no row on it can be read, while the pages around it
    // stay intact.
    const size_t page = valid.size() / pageSize / 2;  // a leaf in the middle of the table
    for (size_t i = page * pageSize; i < (page + 1) * pageSize; ++i)
        damaged[i] = static_cast<char>((i * 7919) % 251);
    WriteBytes(File(), damaged);
    // Declared outside the lambda because the second run has to find the same number of keys.
    int kept = 0;
    Run([&](Settings& settings, Runtime& runtime) {
        EXPECT_TRUE(runtime.log.Contains("is damaged"));
        EXPECT_TRUE(runtime.log.Contains("carried"));
        EXPECT_TRUE(runtime.log.Contains("lost the values stored between"));
        for (int i = 0; i < 3000; ++i) kept += settings.HasKey("key" + std::to_string(i)) ? 1 : 0;
    });
    // The two bounds together say that something was lost, but fewer than 500 of the 3000 keys, so
    // the rows beyond the damaged page must have been read too.
    EXPECT_GT(kept, 2500);
    EXPECT_LT(kept, 3000);
    EXPECT_FALSE(DamagedCopies(directory).empty());
    Run([&](Settings& settings, Runtime& runtime) {
        int again = 0;
        for (int i = 0; i < 3000; ++i) again += settings.HasKey("key" + std::to_string(i)) ? 1 : 0;
        EXPECT_EQ(again, kept);  // written into the fresh file
        EXPECT_FALSE(runtime.log.Contains("damaged"));
    });
}

TEST_F(SettingsTest, EmptyFileAndAnotherProgramsFileAreReported) {
    WriteBytes(File(), "");
    // Dates the file a minute back, so that the store meets an old empty file and not one that was
    // created this moment.
    fs::last_write_time(File(), fs::file_time_type::clock::now() - std::chrono::minutes(1));
    Run([](Settings& settings, Runtime& runtime) {
        EXPECT_TRUE(runtime.log.Contains("is empty"));
        settings.SetInt("Money", 3);
    });
    // Clears the way for the second half, where a sound database without the expected table takes
    // the same name.
    fs::remove(File());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE photos (id INTEGER)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Run([](Settings&, Runtime& runtime) {
        EXPECT_TRUE(runtime.log.Contains("holds no settings table"));
    });
    // The one copy is the database with the photos table. The empty file of the first half left
    // none.
    EXPECT_EQ(DamagedCopies(directory).size(), 1u);
}

TEST_F(SettingsTest, RowWithoutAValidValueReadsAsAbsentAndIsReported) {
    // Three rows are wrong in different ways: text where a number belongs, 5000000000, which is
    // above the 32-bit limit of 2147483647, and the type 9, which is neither 0 nor 1.
    WriteStoreWithoutChecksums(
        "('Money', 0, 5), ('Text', 0, 'abc'), ('Huge', 0, 5000000000), ('Odd', 9, 1)");
    Run([&](Settings& settings, Runtime& runtime) {
        EXPECT_EQ(settings.GetInt("Money"), 5);
        for (const char* key : {"Text", "Huge", "Odd"}) {
            EXPECT_FALSE(settings.HasKey(key)) << key;
            EXPECT_TRUE(runtime.log.Contains(std::string("key \"") + key + "\"")) << key;
        }
        // Bad rows in a store without checksums do not condemn the file: they read as absent and
        // the store stays where it is.
        EXPECT_TRUE(DamagedCopies(directory).empty());
    });
}

// A store written before values carried checksums is read as it is, and checked from the first
// run that writes it on.
TEST_F(SettingsTest, AStoreWithoutChecksumsIsReadAndCheckedFromThenOn) {
    WriteStoreWithoutChecksums("('Money', 0, 1234), ('Race1Best', 1, 75.5)");
    Run([](Settings& settings, Runtime& runtime) {
        EXPECT_EQ(settings.GetInt("Money"), 1234);
        EXPECT_EQ(settings.GetFloat("Race1Best"), 75.5f);
        // Reading the older form is no fault, so nothing is logged. This run also gives the rows
        // their checksums, without which the edit below would go unnoticed.
        EXPECT_FALSE(runtime.log.Contains("Settings"));
    });
    EditStore("UPDATE settings SET value = 9999 WHERE key = 'Money'");
    Run([](Settings& settings, Runtime& runtime) {
        EXPECT_FALSE(settings.HasKey("Money"));
        EXPECT_EQ(settings.GetFloat("Race1Best"), 75.5f);
        EXPECT_TRUE(runtime.log.Contains("\"Money\" (its value does not match its checksum)"));
        EXPECT_EQ(settings.TakeNotices().size(), 1u);
    });
    // The changed row makes the whole file count as damaged: a copy is kept, and the sound row
    // goes on in a fresh store.
    EXPECT_EQ(DamagedCopies(directory).size(), 1u);
}

// Serialising a JSON string throws when the text is not valid UTF-8, while building the JSON value
// does not. The dump is therefore the actual test, and its result is dropped.
bool IsUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// A row another program changed is reported and not trusted; the rest of the store is carried
// into a fresh one, and the damaged file is kept. What the log says stays UTF-8 text, so that a
// report of the run can always be written.
TEST_F(SettingsTest, ARowThatFailsItsCheckIsReportedAndTheRestCarried) {
    struct Case {
        const char* name;
        std::string edit;
        // The key as the log prints it. A byte that is not UTF-8 appears as an escape, so the
        // bytes 4d 6f 6e ff are shown as Mon\xff.
        std::string shownKey;
        const char* reason;
    };
    // Together the edits show what the check covers. Changing the type alone fails it, so the
    // checksum covers the type as well as the value. A NULL checksum is a fault here, though a
    // store that has no checksum column at all is accepted.
    const Case cases[] = {
        {"a changed value", "UPDATE settings SET value = 9999 WHERE key = 'Money'", "Money",
         "does not match its checksum"},
        {"a changed type", "UPDATE settings SET type = 1 WHERE key = 'Money'", "Money",
         "does not match its checksum"},
        {"no checksum", "UPDATE settings SET checksum = NULL WHERE key = 'Money'", "Money",
         "carries no checksum"},
        {"a key that is not UTF-8",
         "UPDATE settings SET key = CAST(x'4d6f6eff' AS TEXT) WHERE key = 'Money'", "Mon\\xff",
         "its key is not UTF-8 text"},
        {"a text value that is not UTF-8",
         "UPDATE settings SET value = CAST(x'ff31' AS TEXT) WHERE key = 'Money'", "Money",
         "does not match its checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(directory)) fs::remove(entry.path());
        Run([](Settings& settings, Runtime&) {
            settings.SetInt("Money", 1234);
            settings.SetFloat("Race1Best", 75.5f);
        });
        EditStore(c.edit);
        Run([&](Settings& settings, Runtime& runtime) {
            // Holds for the changed key too: that row is no longer called Money, and it is not
            // taken over under its new name.
            EXPECT_FALSE(settings.HasKey("Money"));
            EXPECT_EQ(settings.GetFloat("Race1Best"), 75.5f);
            EXPECT_TRUE(runtime.log.Contains("\"" + c.shownKey + "\" (")) << c.shownKey;
            EXPECT_TRUE(runtime.log.Contains(c.reason));
            // Every line is checked, not just the one about the bad row, since a single invalid
            // byte would spoil a report made from the log.
            for (const auto& line : runtime.log.Lines())
                EXPECT_TRUE(IsUtf8(line.text)) << line.text;
            for (const auto& entry : settings.Entries()) EXPECT_TRUE(IsUtf8(entry.key));
        });
        EXPECT_EQ(DamagedCopies(directory).size(), 1u);
        Run([](Settings& settings, Runtime& runtime) {
            EXPECT_EQ(settings.GetFloat("Race1Best"), 75.5f);
            EXPECT_FALSE(runtime.log.Contains("damaged"));
        });
    }
}

// One changed byte anywhere in the file either leaves every value as it was or is reported:
// never a value changed in silence, never a failed start.
TEST_F(SettingsTest, AFlippedByteNeverChangesAValueSilently) {
    Run([](Settings& settings, Runtime&) {
        settings.SetInt("Money", 1234);
        settings.SetFloat("Race1Best", 75.5f);
        settings.SetFloat("Race2Best", 61.25f);
        settings.SetInt("graphics", 2);
    });
    const std::string valid = ReadBytes(File());
    // The main file must hold everything by now. If a log still held some of the writes, the
    // copies made below from this file alone would lack values before any byte was changed.
    ASSERT_FALSE(fs::exists(File().string() + "-wal") && fs::file_size(File().string() + "-wal"));
    std::vector<size_t> offsets;
    // Spreads about sixty offsets evenly over the file. For 8192 bytes the step is 134, which
    // gives the offsets 0, 134 and so on up to 8174.
    for (size_t at = 0; at < valid.size(); at += valid.size() / 61) offsets.push_back(at);
    // The money's own bytes (1234 is stored as the two bytes 04 d2).
    offsets.push_back(valid.find(std::string("\x04\xd2", 2)));
    for (const size_t at : offsets) {
        SCOPED_TRACE(at);
        ASSERT_LT(at, valid.size());
        for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
        std::string flipped = valid;
        // XOR with a value other than zero always changes the byte. The 04 of 04 d2 becomes 5e, so
        // an unchecked 1234 would read as 24274.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5a);
        WriteBytes(File(), flipped);
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        Settings& settings = runtime.Get<Settings>();
        settings.Open(directory);
        const bool reported = runtime.log.Contains("Settings:");
        // A report is enough to pass, whatever became of the values. Only a silent run has to show
        // all four unchanged.
        if (reported) continue;
        EXPECT_EQ(settings.GetInt("Money"), 1234);
        EXPECT_EQ(settings.GetFloat("Race1Best"), 75.5f);
        EXPECT_EQ(settings.GetFloat("Race2Best"), 61.25f);
        EXPECT_EQ(settings.GetInt("graphics"), 2);
    }
}

// A damaged store met when nothing can be written (a full disk) stays where the game reads it,
// so that what the salvage reads is carried once there is room again.
TEST_F(SettingsTest, ADamagedStoreStaysInPlaceUntilAFreshOneHoldsItsValues) {
    Run([](Settings& settings, Runtime&) {
        for (int i = 0; i < 20; ++i) settings.SetInt("key" + std::to_string(i), i);
    });
    // One of the twenty values no longer matches its checksum, so nineteen are left to salvage,
    // the number that the second run must log as carried.
    EditStore("UPDATE settings SET value = 99 WHERE key = 'key3'");
    // Taken after the edit is closed, to prove that the run without space leaves the file exactly
    // as it found it.
    const std::string damaged = ReadBytes(File());
    // EXPECT_EXIT runs the block in a child process, so the size limit and the ignored signal do
    // not reach other tests. SIGXFSZ would otherwise kill the process at the limit; ignored, it
    // lets the write fail with an error as on a full disk. The first run reads but cannot save,
    // the second has room and replaces the file, and the third must find nothing to report. Each
    // of the first two ends before the next opens the store.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            int failures = 0;
            auto check = [&](bool ok, const char* what) {
                // Failed expectations in a child do not reach the parent test. The checks are
                // counted instead, and the exit code tells the parent whether all of them held.
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit original = limit;
            limit.rlim_cur = 1024;  // no page of a fresh store fits
            setrlimit(RLIMIT_FSIZE, &limit);
            {
                Runtime runtime;
                engine::CreateFrameServices(runtime);
                Settings& settings = runtime.Get<Settings>();
                check(!settings.Open(directory), "runs in memory");
                check(runtime.log.Contains("read again next time"), "said why");
                check(settings.GetInt("key7") == 7, "salvaged values shown");
                check(!settings.HasKey("key3"), "changed value not trusted");
                check(ReadBytes(File()) == damaged, "damaged file in place");
                check(DamagedCopies(directory).empty(), "nothing set aside");
            }
            setrlimit(RLIMIT_FSIZE, &original);
            {
                Runtime runtime;
                engine::CreateFrameServices(runtime);
                Settings& settings = runtime.Get<Settings>();
                check(settings.Open(directory), "writable again");
                check(runtime.log.Contains("carried 19 values"), "carried");
                check(DamagedCopies(directory).size() == 1, "set aside now");
            }
            Runtime runtime;
            engine::CreateFrameServices(runtime);
            Settings& settings = runtime.Get<Settings>();
            settings.Open(directory);
            for (int i = 0; i < 20; ++i)
                check(i == 3 || settings.GetInt("key" + std::to_string(i)) == i, "kept");
            check(!runtime.log.Contains("damaged"), "clean third run");
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A write-ahead log copied in from another save is set aside, not replayed over this one; the
// store's own log (a game killed before it folded it in) is still read.
TEST_F(SettingsTest, AJournalOfAnotherStoreIsSetAsideAndReported) {
    Run([](Settings& settings, Runtime&) { settings.SetInt("Money", 1234); });
    const fs::path other = directory / "other";
    {
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        Settings& settings = runtime.Get<Settings>();
        // The folder "other" does not exist yet, so this also relies on Open creating it.
        ASSERT_TRUE(settings.Open(other));
        settings.SetInt("Money", 9999);
        // While the other game runs its log holds the write.
        ASSERT_GT(fs::file_size(other / "settings.sqlite-wal"), 0u);
        // Copied while the other store is still open, because a clean close would fold the log
        // into its file and leave nothing to copy.
        fs::copy_file(other / "settings.sqlite-wal", directory / "settings.sqlite-wal");
    }
    Run([](Settings& settings, Runtime& runtime) {
        // Replaying the copied log would have turned this into 9999.
        EXPECT_EQ(settings.GetInt("Money"), 1234);
        EXPECT_TRUE(runtime.log.Contains("does not belong to"));
        const std::vector<std::string> notices = settings.TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].find("settings.sqlite-wal.foreign-") != std::string::npos);
    });
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(directory))
        keptAside |= entry.path().filename().string().starts_with("settings.sqlite-wal.foreign-");
    EXPECT_TRUE(keptAside);
}

TEST_F(SettingsTest, ReadOnlyDirectoryKeepsValuesInMemory) {
    // Root may write whatever the permission bits say, so Open would succeed and the test would
    // fail for no fault of the store.
    if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not stop writes";
    Run([](Settings& settings, Runtime&) { settings.SetInt("Money", 100); });
    fs::permissions(File(), fs::perms::owner_read);
    // Read and execute still allow the file to be found and opened, but no log or fresh store can
    // be created beside it.
    fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);

    Runtime runtime;
    engine::CreateFrameServices(runtime);
    Settings& settings = runtime.Get<Settings>();
    // False means that changes will not be saved. It does not mean that nothing was loaded, as the
    // next check shows.
    EXPECT_FALSE(settings.Open(directory));
    EXPECT_EQ(settings.GetInt("Money"), 100);  // what was saved still shows
    settings.SetInt("Money", 150);
    settings.SetFloat("Race1Best", 80.0f);
    EXPECT_EQ(settings.GetInt("Money"), 150);
    // One line for the whole run, although two values were set after the failed open.
    EXPECT_EQ(runtime.log.Count("Settings"), 1u);
    // A store that cannot be written is not a damaged one, so nothing is set aside.
    EXPECT_TRUE(DamagedCopies(directory).empty());
}

// The player is told once, whatever the run then writes; a store that opens well tells nothing.
TEST_F(SettingsTest, AStoreThatCannotBeWrittenGivesOneNoticeForThePlayer) {
    fs::create_directories(directory / "taken" /
                           Settings::kFileName);  // a folder where the file goes
    WriteBytes(directory / "plain-file", "not a folder");
    struct Case {
        const char* name;
        fs::path location;
    };
    // These places refuse the store by their nature and not by permission bits, so the test holds
    // for root as well and needs no skip.
    const Case cases[] = {
        {"a place nobody may write", "/proc/self/backstreets"},
        {"a data folder that is a file", directory / "plain-file"},
        {"the store's name taken by a folder", directory / "taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        Settings& settings = runtime.Get<Settings>();
        EXPECT_FALSE(settings.Open(c.location));
        settings.SetInt("Money", 150);
        settings.SetInt("Money", 160);
        const std::vector<std::string> notices = settings.TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].starts_with("Progress cannot be saved: " + c.location.string()))
            << notices[0];
        // Taking the notice does not arm it again: a further failed write stays quiet, while the
        // value is still kept in memory.
        settings.SetInt("Money", 170);
        EXPECT_TRUE(settings.TakeNotices().empty());
        EXPECT_EQ(settings.GetInt("Money"), 170);
    }
    // The fixture's own directory is writable, so an ordinary save here must leave no notice.
    Run([](Settings& settings, Runtime&) {
        settings.SetInt("Money", 1);
        EXPECT_TRUE(settings.TakeNotices().empty());
    });
}

// A file-size limit fails writes even for root, as a full disk does.
TEST_F(SettingsTest, FullDiskIsLoggedOnceAndSavedWhenSpaceReturns) {
    // The store opens before the limit is set, so it is the later writes that fail, partway
    // through the hundred, once a file would pass 64 KiB. When the limit is lifted, a single
    // further write has to bring the whole backlog to disk. The last run proves it by reading all
    // hundred keys from the file.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            int failures = 0;
            auto check = [&](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            {
                Runtime runtime;
                engine::CreateFrameServices(runtime);
                Settings& settings = runtime.Get<Settings>();
                check(settings.Open(directory), "open");
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                const rlimit original = limit;
                limit.rlim_cur = 64 * 1024;
                setrlimit(RLIMIT_FSIZE, &limit);
                for (int i = 0; i < 100; ++i) settings.SetInt("key" + std::to_string(i), i);
                check(runtime.log.Count("cannot save") == 1, "one warning");
                check(settings.TakeNotices().size() == 1, "one notice");
                check(settings.GetInt("key99") == 99, "value in memory");
                setrlimit(RLIMIT_FSIZE, &original);
                settings.SetInt("after", 1);
                check(runtime.log.Contains("again"), "recovery logged");
            }
            Runtime runtime;
            engine::CreateFrameServices(runtime);
            Settings& settings = runtime.Get<Settings>();
            settings.Open(directory);
            for (int i = 0; i < 100; ++i)
                check(settings.GetInt("key" + std::to_string(i)) == i, "saved later");
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsTest, KilledWriterLosesNothingItCommitted) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // Created after the fork, because an SQLite connection must not be carried from one
        // process into another.
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        Settings& settings = runtime.Get<Settings>();
        if (!settings.Open(directory)) std::_Exit(2);
        for (int32_t i = 0;; ++i) {
            settings.SetInt("key" + std::to_string(i), i);
            settings.SetFloat("last", static_cast<float>(i));
            // The number is sent only after both writes have returned, so whatever the parent
            // receives is a promise that those values were committed.
            if (write(pipeEnds[1], &i, sizeof i) != sizeof i) std::_Exit(3);
        }
    }
    // The parent has to give up its copy of the write end. Otherwise the pipe would never report
    // its end, and the draining loop below would wait for ever.
    close(pipeEnds[1]);
    int32_t acknowledged = -1;
    int32_t received = 0;
    // Stops at 300 acknowledged writes, or earlier at the end of the pipe if the child gave up by
    // itself.
    while (acknowledged < 300 && read(pipeEnds[0], &received, sizeof received) == sizeof received) {
        acknowledged = received;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Numbers may still wait in the pipe from before the kill. They were acknowledged too, so they
    // raise the count to check. The child has been reaped by now, so no more can follow.
    while (read(pipeEnds[0], &received, sizeof received) == sizeof received)
        acknowledged = received;
    close(pipeEnds[0]);
    // Tells the intended kill from an early exit, where status 2 means the store did not open and
    // 3 that the pipe failed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped early with status " << status;
    ASSERT_GE(acknowledged, 300);

    Run([&](Settings& settings, Runtime& runtime) {
        // The fallback -1 keeps a missing key0 apart from its real value 0.
        for (int32_t i = 0; i <= acknowledged; ++i)
            ASSERT_EQ(settings.GetInt("key" + std::to_string(i), -1), i);
        // At least, not equal: the child may have saved a newer number and been killed before it
        // could send it.
        EXPECT_GE(settings.GetFloat("last"), static_cast<float>(acknowledged));
        EXPECT_FALSE(runtime.log.Contains("Settings"));
    });
}

TEST_F(SettingsTest, TwoProcessesWritingOneStoreCorruptNothing) {
    constexpr int kWrites = 300;
    std::vector<pid_t> writers;
    for (int process = 0; process < 2; ++process) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child opens its own connection after the fork. No file exists beforehand, so
            // the two may also meet while the store is being created.
            Runtime runtime;
            engine::CreateFrameServices(runtime);
            Settings& settings = runtime.Get<Settings>();
            settings.Open(directory);
            for (int i = 0; i < kWrites; ++i) {
                // The numbered keys differ by process, such as p0-17 and p1-17, so every one must
                // survive. "shared" is written by both, to make them compete for one row.
                settings.SetInt("p" + std::to_string(process) + "-" + std::to_string(i), i);
                settings.SetInt("shared", process);
            }
            for (const LogLine& line : runtime.log.Lines())
                std::fprintf(stderr, "writer %d: %s\n", process, line.text.c_str());
            // Any logged line fails the writer, so even a save that was only put off counts. _Exit
            // also keeps the child from going on into the rest of the test program.
            std::_Exit(runtime.log.Lines().empty() ? 0 : 1);
        }
        writers.push_back(child);
    }
    // Both writers must be finished before the store is read, or keys could be missing just
    // because they were not written yet.
    for (const pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    Run([&](Settings& settings, Runtime& runtime) {
        for (int process = 0; process < 2; ++process) {
            for (int i = 0; i < kWrites; ++i) {
                ASSERT_EQ(
                    settings.GetInt("p" + std::to_string(process) + "-" + std::to_string(i), -1),
                    i);
            }
        }
        // Which process wrote last is not fixed, so only the presence of the key can be checked.
        EXPECT_TRUE(settings.HasKey("shared"));
        EXPECT_FALSE(runtime.log.Contains("Settings"));
    });
}

TEST(DefaultDataDirectory, FollowsTheDataHomeRules) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    // An absolute data home wins. One that is unset, empty or relative is ignored in favour of
    // .local/share under the home directory, and with neither given the result is an empty path.
    const Case cases[] = {
        {"/data", "/home/ana", "/data/backstreets"},
        {nullptr, "/home/ana", "/home/ana/.local/share/backstreets"},
        {"", "/home/ana", "/home/ana/.local/share/backstreets"},
        {"relative/dir", "/home/ana", "/home/ana/.local/share/backstreets"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // The message replaces null pointers with a word, since streaming a null C string is
        // undefined.
        EXPECT_EQ(DefaultDataDirectory(c.xdgDataHome, c.home), fs::path(c.expected))
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace engine
