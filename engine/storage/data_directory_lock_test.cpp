#include "engine/storage/data_directory_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(DataDirectoryLock, ASecondGameOnTheSameDirectoryIsRefusedUntilTheFirstEnds) {
    char pattern[] = "/tmp/backstreets-lock-XXXXXX";
    const std::filesystem::path directory = ::mkdtemp(pattern);
    std::string error;
    auto first = DataDirectoryLock::Take(directory, error);
    ASSERT_TRUE(first) << error;

    // Another process (the lock is per process, as a second game would be).
    const pid_t child = ::fork();
    // The child reports through its exit code, and _exit keeps it from running the rest of the
    // test program.
    if (child == 0) {
        std::string childError;
        const bool refused =
            !DataDirectoryLock::Take(directory, childError) &&
            childError.find("another game (process " + std::to_string(::getppid()) + ")") !=
                std::string::npos;
        ::_exit(refused ? 0 : 1);
    }
    // The child inherits a copy of the first lock's descriptor, so it must have ended before the
    // reset below can free the lock.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second game was not refused";

    first.reset();
    auto again = DataDirectoryLock::Take(directory, error);
    EXPECT_TRUE(again) << error;
    again.reset();
    std::filesystem::remove_all(directory);
}

// Whatever stands where the lock file goes, a game that cannot take the lock does not start: a
// second game seeing the same obstacle would otherwise run beside it.
TEST(DataDirectoryLock, ALockThatCannotBeTakenRefusesTheGameWithTheReason) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/backstreets-lock-XXXXXX";
    const fs::path directory = ::mkdtemp(pattern);
    const fs::path lock = directory / DataDirectoryLock::kFileName;
    struct Case {
        const char* name;
        void (*make)(const fs::path& lock);
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& l) { fs::create_directory(l); }, "it is a folder"},
        {"a dangling symbolic link",
         [](const fs::path& l) { fs::create_symlink(l.parent_path() / "gone" / "lock", l); },
         "it is a symbolic link"},
        {"a symbolic link to a file",
         [](const fs::path& l) {
             std::ofstream(l.parent_path() / "elsewhere") << "1\n";
             fs::create_symlink(l.parent_path() / "elsewhere", l);
         },
         "it is a symbolic link"},
        {"a FIFO", [](const fs::path& l) { ASSERT_EQ(::mkfifo(l.c_str(), 0644), 0); },
         "it is not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lock);
        c.make(lock);
        std::string error;
        EXPECT_FALSE(DataDirectoryLock::Take(directory, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(lock.string()), std::string::npos) << error;
    }

    // A lock file left by a game that was killed, even one we may not write, is taken over.
    fs::remove_all(lock);
    std::ofstream(lock) << "999999\n";
    fs::permissions(lock, fs::perms::owner_read);
    std::string error;
    EXPECT_TRUE(DataDirectoryLock::Take(directory, error)) << error;
    fs::remove_all(directory);
}

}  // namespace
}  // namespace engine
