#include "engine/storage/data_directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace engine {

namespace {

std::string CannotLock(const std::filesystem::path& path, const std::string& why) {
    return fmt::format(
        "cannot take the lock {} ({}), so another game could be playing with the same saved "
        "progress; remove or repair it, or give this game its own --data-dir",
        path.string(), why);
}

}  // namespace

std::unique_ptr<DataDirectoryLock> DataDirectoryLock::Take(const std::filesystem::path& directory,
                                                           std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    const std::filesystem::path path = directory / kFileName;
    // O_NOFOLLOW: a symbolic link (dangling or not) could lead each game to a lock of its own.
    // O_NONBLOCK: a FIFO in its place must not stall the start.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
    // A lock file we may not write still locks (flock needs no write access).
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0) {
        const int openError = errno;
        // A folder nobody can write holds no lock file and takes no saved progress either: the
        // settings store keeps this run's values in memory and says so.
        const bool folderReadOnly = (openError == EACCES || openError == EROFS) &&
                                    ::access(directory.c_str(), W_OK) != 0 &&
                                    !std::filesystem::exists(std::filesystem::symlink_status(path));
        if (folderReadOnly) return std::unique_ptr<DataDirectoryLock>(new DataDirectoryLock(-1));
        error = CannotLock(path, openError == ELOOP    ? "it is a symbolic link"
                                 : openError == EISDIR ? "it is a folder"
                                                       : std::strerror(openError));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = CannotLock(path, "it is not a plain file");
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        if (lockError != EWOULDBLOCK) {
            ::close(fd);
            error = CannotLock(path, std::strerror(lockError));
            return nullptr;
        }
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
    // The lock is taken: a file left by a game that was killed is simply taken over.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return std::unique_ptr<DataDirectoryLock>(new DataDirectoryLock(fd));
}

DataDirectoryLock::~DataDirectoryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace engine
