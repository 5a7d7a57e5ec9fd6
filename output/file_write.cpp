#include "output/file_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

namespace {

constexpr std::size_t BufferBytes = 256 << 10;
constexpr std::size_t NameKept = 200;  // of the target's name in the temporary's, within NAME_MAX

// Safe on the turntable's threads, unlike strerror.
std::string SystemReason(int error) { return std::generic_category().message(error); }

constexpr const char* CancelledReason = "cancelled";

// With a control, `fd` may be non-blocking: a full pipe or a busy device then waits in a poll
// that a Cancel ends.
bool WriteAll(int fd, const char* data, std::size_t size, std::string& reason, TWriteControl* control = nullptr) {
    std::size_t done = 0;
    while (done < size) {
        if (control && control->Cancelled()) {
            reason = CancelledReason;
            return false;
        }
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && control && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            control->Wait(fd, true, -1);
            continue;
        }
        if (n <= 0) {
            reason = SystemReason(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
        if (control) control->Count(static_cast<std::size_t>(n));
    }
    return true;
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

// The temporary files of the writes under way, for RemoveTemporaryFiles in a signal handler:
// fixed slots, so that neither registering nor removing allocates, and zero from the start, so
// that no page of them is touched before a write.
constexpr int TemporarySlots = 64;
constinit std::atomic<int> TemporaryStates[TemporarySlots]{};  // 0 free, 1 being filled, 2 holds a name
constinit char TemporaryPaths[TemporarySlots][PATH_MAX]{};

// Creates the temporary file from `pattern` (mkstemps' XXXXXX) inside a slot, so that a signal
// never finds a file that exists but is not yet named in a slot: the cleanup signals are held off
// on this thread meanwhile, and a handler on another thread waits for the slot to be filled.
// Returns the descriptor (or -1 with errno) and sets `slot` (-1 when all slots are taken, where
// the file is made without one).
int CreateRegisteredTemporary(std::string& pattern, int suffixLength, int& slot) {
    sigset_t held, before;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    slot = -1;
    for (int i = 0; pattern.size() < PATH_MAX && i < TemporarySlots; ++i) {
        int expected = 0;
        if (TemporaryStates[i].compare_exchange_strong(expected, 1)) {
            slot = i;
            break;
        }
    }
    int fd;
    if (slot >= 0) {
        std::memcpy(TemporaryPaths[slot], pattern.c_str(), pattern.size() + 1);
        fd = ::mkstemps(TemporaryPaths[slot], suffixLength);
        const int error = errno;
        if (fd >= 0) pattern = TemporaryPaths[slot];
        TemporaryStates[slot].store(fd >= 0 ? 2 : 0);
        if (fd < 0) slot = -1;
        errno = error;
    } else {
        fd = ::mkstemps(pattern.data(), suffixLength);
    }
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return fd;
}

void UnregisterTemporary(int& slot) {
    if (slot >= 0) TemporaryStates[slot].store(0);
    slot = -1;
}

// Whether `name` is a temporary file of a target whose temporaries begin with `prefix`
// (".NAME."): then PID.XXXXXX.part follows, and `pid` is the writer's.
bool TemporaryOf(std::string_view name, std::string_view prefix, pid_t& pid) {
    constexpr std::string_view end = ".part";
    if (!name.starts_with(prefix) || !name.ends_with(end)) return false;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - end.size());
    const std::size_t dot = middle.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 9 || middle.size() - dot - 1 != 6) return false;
    long long value = 0;
    for (const char c : middle.substr(0, dot)) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    for (const char c : middle.substr(dot + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    pid = static_cast<pid_t>(value);
    return value > 0;
}

// Removes this user's temporaries of the target whose writer is gone: no process of its number
// runs and nobody holds its lock. A writer holds the lock from just after creating the file; the
// process check covers that moment.
void RemoveDeadTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int folderFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        pid_t pid = 0;
        if (!TemporaryOf(entry->d_name, prefix, pid) || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno == EPERM) continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        // The name must still be the file that was found unlocked.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

TWriteControl::TWriteControl() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

TWriteControl::~TWriteControl() {
    for (const int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void TWriteControl::Cancel() noexcept {
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
}

bool TWriteControl::Wait(int fd, bool out, int milliseconds) const {
    if (Cancelled()) return false;
    pollfd waits[2] = {{fd, static_cast<short>(out ? POLLOUT : POLLIN), 0}, {wake_[0], POLLIN, 0}};
    // Without its pipe a Cancel is seen within a tenth of a second.
    const int limit = wake_[0] >= 0 ? milliseconds : (milliseconds < 0 ? 100 : std::min(milliseconds, 100));
    pollfd* const first = fd >= 0 ? waits : waits + 1;
    while (::poll(first, fd >= 0 ? 2 : 1, limit) < 0 && errno == EINTR) {
    }
    return !Cancelled();
}

bool TByteSink::Write(const void* data, std::size_t size) {
    if (failed_) return false;
    if (size == 0) return true;
    std::string why;
    if (Put(static_cast<const char*>(data), size, why)) return true;
    failed_ = true;
    reason_ = why.empty() ? "cannot write" : why;
    return false;
}

bool TStringSink::Put(const char* data, std::size_t size, std::string&) {
    Bytes.append(data, size);
    return true;
}

TFileWrite::~TFileWrite() { Discard(); }

void TFileWrite::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    UnregisterTemporary(registered_);
}

bool TFileWrite::Open(const std::string& path, std::string& reason) {
    Discard();
    straight_ = exists_ = linked_ = false;
    used_ = 0;
    target_ = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // The link stays; the file it points to is replaced. One that names no path (a link to
        // /dev/stdout, which is a pipe's) or none that exists is opened as it is.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return OpenStraight(path, reason);
        target_ = resolved;
        std::free(resolved);
    }
    if (::stat(target_.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            reason = SystemReason(errno);
            return false;
        }
        mode_ = NewFileMode();
    } else if (S_ISDIR(info.st_mode)) {
        reason = SystemReason(EISDIR);
        return false;
    } else if (!S_ISREG(info.st_mode)) {
        return OpenStraight(target_, reason);
    } else {
        if (::access(target_.c_str(), W_OK) != 0) {
            reason = SystemReason(errno);
            return false;
        }
        exists_ = true;
        linked_ = info.st_nlink > 1;
        oldUid_ = info.st_uid;
        oldGid_ = info.st_gid;
        oldMode_ = info.st_mode & 07777;
        mode_ = info.st_mode & 0777;
    }
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    // A hidden name with a suffix of no picture format, so that a leftover is not taken for one.
    const std::string prefix = '.' + target_.substr(folder.size(), NameKept) + '.';
    RemoveDeadTemporaries(folder, prefix);
    std::string temp = folder + prefix + std::to_string(::getpid()) + ".XXXXXX.part";
    fd_ = CreateRegisteredTemporary(temp, 5, registered_);
    if (fd_ < 0) {
        reason = SystemReason(errno);
        return false;
    }
    temp_ = temp;
    // Held until the file is in place: a later write sees that its writer lives.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(BufferBytes);
    return true;
}

// Devices and pipes cannot be replaced by a rename: they take the bytes as they come. Under a
// control the open does not wait for a pipe's reader, and the writes do not wait for room,
// inside a call that a Cancel could not end: each waits in a poll instead.
bool TFileWrite::OpenStraight(const std::string& path, std::string& reason) {
    straight_ = true;
    if (!control_) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        // A pipe that no program reads refuses a non-blocking open (ENXIO) until one does.
        constexpr int ReaderPollMilliseconds = 50;
        while ((fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)) < 0 &&
               (errno == ENXIO || errno == EINTR))
            if (!control_->Wait(-1, true, ReaderPollMilliseconds)) {
                reason = CancelledReason;
                return false;
            }
    }
    if (fd_ < 0) {
        reason = SystemReason(errno);
        return false;
    }
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(BufferBytes);
    return true;
}

bool TFileWrite::Put(const char* data, std::size_t size, std::string& reason) {
    if (fd_ < 0) {
        reason = "the file is not open";
        return false;
    }
    if (used_ + size <= BufferBytes) {
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
        return true;
    }
    return Flush(reason) && WriteAll(fd_, data, size, reason, control_);
}

bool TFileWrite::Flush(std::string& reason) {
    const std::size_t used = used_;
    used_ = 0;
    return WriteAll(fd_, buffer_.get(), used, reason, control_);
}

bool TFileWrite::CopyInPlace(std::string& reason) {
    struct stat finished {};
    if (::fstat(fd_, &finished) != 0) {
        reason = SystemReason(errno);
        return false;
    }
    const int out = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        reason = SystemReason(errno);
        return false;
    }
    // Room for the whole picture first, where the file system can promise it, so that a full
    // disk fails here with the old picture untouched.
    if (finished.st_size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, finished.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        reason = SystemReason(errno);
        ::close(out);
        return false;
    }
    bool ok = true;
    for (off_t at = 0; ok && at < finished.st_size;) {
        const ssize_t n = ::pread(fd_, buffer_.get(), BufferBytes, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = SystemReason(n < 0 ? errno : EIO);
            ok = false;
            break;
        }
        ok = WriteAll(out, buffer_.get(), static_cast<std::size_t>(n), reason);
        at += n;
    }
    if (ok && (::ftruncate(out, finished.st_size) != 0 ||
               ((oldMode_ & 07000) != 0 && ::fchmod(out, mode_) != 0) || ::fsync(out) != 0)) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (!ok) reason += " (while the file with several names was rewritten in place)";
    return ok;
}

bool TFileWrite::Commit(std::string& reason) {
    if (Failed() || fd_ < 0) {
        reason = Failed() ? Reason() : "the file is not open";
        Discard();
        return false;
    }
    bool ok = Flush(reason);
    // The last moment a Cancel keeps the file as it was.
    if (ok && control_ && control_->Cancelled()) {
        reason = CancelledReason;
        ok = false;
    }
    if (straight_) {
        if (::close(fd_) != 0 && ok) {
            reason = SystemReason(errno);
            ok = false;
        }
        fd_ = -1;
        return ok;
    }
    if (ok && exists_ && !linked_) {
        struct stat written {};
        // Where this process may not give the file away, it keeps at least the group if it can.
        if (::fstat(fd_, &written) == 0 && (written.st_uid != oldUid_ || written.st_gid != oldGid_) &&
            ::fchown(fd_, oldUid_, oldGid_) != 0)
            (void)!::fchown(fd_, static_cast<uid_t>(-1), oldGid_);
    }
    // After the change of owner, which may clear bits of the mode.
    if (ok && (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0)) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (ok && linked_) {
        ok = CopyInPlace(reason);
    } else if (ok) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            reason = SystemReason(errno);
            ok = false;
        }
        if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
            reason = SystemReason(errno);
            ok = false;
        }
        if (ok) temp_.clear();
    }
    Discard();
    return ok;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason, TWriteControl* control) {
    TFileWrite file;
    file.SetControl(control);
    if (!file.Open(path, reason)) return false;
    file.Write(bytes);
    return file.Commit(reason);
}

void RemoveTemporaryFiles() noexcept {
    for (int i = 0; i < TemporarySlots; ++i) {
        // A slot being filled on another thread is filled within a file's creation; a bounded
        // wait, so that a thread stopped there cannot hold the handler.
        for (int spins = 0; TemporaryStates[i].load() == 1 && spins < 1000; ++spins) {
            const timespec pause{0, 100000};
            ::nanosleep(&pause, nullptr);
        }
        if (TemporaryStates[i].load() == 2) ::unlink(TemporaryPaths[i]);
    }
}
