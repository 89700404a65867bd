#pragma once
// One game at a time on a data directory. The game reads the money total at start and adds
// to it in memory, so two games saving to one store would each overwrite the other's
// earnings; the second one is refused at start instead. The lock is the kernel's (flock): it
// ends with the process, however the process ends, so a crash never leaves a stale lock: the
// file a killed game left behind is taken over. A lock that cannot be taken for any other
// reason (the name is a folder, a symbolic link, a device) refuses the game with the reason,
// as a second game would be; only a folder nobody can write, where nothing is saved, runs
// without one.

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class DataDirectoryLock {
public:
    static constexpr const char* kFileName = "backstreets.lock";

    // Takes the lock of `directory` (creating the directory if needed). Null, with `error`
    // naming the other process where it can, when another process holds it or the lock cannot
    // be taken.
    static std::unique_ptr<DataDirectoryLock> Take(const std::filesystem::path& directory,
                                                   std::string& error);
    ~DataDirectoryLock();
    DataDirectoryLock(const DataDirectoryLock&) = delete;
    DataDirectoryLock& operator=(const DataDirectoryLock&) = delete;

private:
    explicit DataDirectoryLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace engine
