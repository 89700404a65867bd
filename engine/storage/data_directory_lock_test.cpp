/*
 * Checks the lock across two real processes: the parent holds it while a forked child is refused,
 * then releases it and takes it again.
 */
#include "engine/storage/data_directory_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

}  // namespace
}  // namespace engine
