#include "output/file_write.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Safe on the turntable's threads, unlike strerror.
std::string SystemReason(int error) { return std::generic_category().message(error); }

bool WriteAll(int fd, const std::string& bytes, std::string& reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = SystemReason(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Devices and pipes cannot be replaced by a rename: they take the bytes as they come.
bool WriteStraight(const std::string& path, const std::string& bytes, std::string& reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes, reason);
    if (::close(fd) != 0 && ok) {
        reason = SystemReason(errno);
        ok = false;
    }
    return ok;
}

mode_t NewFileMode() {
    // Read once: reading the mask sets it, which must not race with another thread's write.
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return 0666 & ~mask;
}

bool WriteReplacing(const std::string& target, mode_t mode, const std::string& bytes, std::string& reason) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // A hidden name with a suffix of no picture format, so that a leftover is not taken for one.
    std::string temp = folder + '.' + target.substr(folder.size(), 200) + ".XXXXXX.part";
    const int fd = ::mkstemps(temp.data(), 5);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes, reason);
    if (ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // The link stays; the file it points to is replaced.
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            const std::string target = resolved;
            std::free(resolved);
            return WriteFileBytes(target, bytes, reason);
        }
        return WriteStraight(path, bytes, reason);
    }
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            reason = SystemReason(errno);
            return false;
        }
        return WriteReplacing(path, NewFileMode(), bytes, reason);
    }
    if (S_ISDIR(info.st_mode)) {
        reason = SystemReason(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) return WriteStraight(path, bytes, reason);
    if (::access(path.c_str(), W_OK) != 0) {
        reason = SystemReason(errno);
        return false;
    }
    return WriteReplacing(path, info.st_mode & 07777, bytes, reason);
}

