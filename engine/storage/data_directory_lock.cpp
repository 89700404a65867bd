/*
 * Holds an flock on a file in the data directory through a descriptor that stays open as long as
 * the object lives. Take either records its own pid in the file or reads the holder's pid for the
 * error message. A descriptor of -1 means the file could not be opened: the caller gets an object,
 * but no lock is held.
 */
#include "engine/storage/data_directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace engine {

std::unique_ptr<DataDirectoryLock> DataDirectoryLock::Take(const std::filesystem::path& directory,
                                                           std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    const std::filesystem::path path = directory / "backstreets.lock";
    // Opened without O_TRUNC, which would wipe the holder's pid before the lock is tried.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A directory we cannot write is handled by the settings store (values kept in memory).
    if (fd < 0) return std::unique_ptr<DataDirectoryLock>(new DataDirectoryLock(-1));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        std::string owner = n > 0 ? std::string(pid, static_cast<size_t>(n)) : "";
        while (!owner.empty() && (owner.back() == '\n' || owner.back() == ' ')) owner.pop_back();
        error = fmt::format(
            "another game{} is already playing with the saved progress in {}; close it first, or "
            "give this one its own --data-dir",
            owner.empty() ? "" : " (process " + owner + ")", directory.string());
        return nullptr;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, or a shorter pid would leave old digits behind: "99\n" over "12345\n" would
    // read "99\n45\n".
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return std::unique_ptr<DataDirectoryLock>(new DataDirectoryLock(fd));
}

DataDirectoryLock::~DataDirectoryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace engine
