#pragma once
// Files replaced whole: a write that fails or is cut short leaves the previous file as it was,
// and the encoders stream their bytes into the file instead of holding the whole file first.

#include <atomic>
#include <cstddef>
#include <string>
#include <memory>
#include <string_view>

// Where an encoder puts its bytes, in order. After a failed write every later one fails too,
// and Reason() says why in one line.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    bool Failed() const { return failed_; }
    const std::string& Reason() const { return reason_; }

protected:
    // Takes the bytes or gives the reason.
    virtual bool Put(const char* data, std::size_t size, std::string& reason) = 0;

private:
    bool failed_ = false;
    std::string reason_;
};

// The bytes kept in memory.
class TStringSink : public TByteSink {
public:
    std::string Bytes;

protected:
    bool Put(const char* data, std::size_t size, std::string& reason) override;
};

// Lets another thread end a write under way, also one that waits: on a pipe that no program
// reads yet or whose reader takes nothing, on a device, or between the chunks of a slow file.
// The write then fails with the reason "cancelled", and a file it would have replaced stays as
// it was. It also counts the bytes written, for a progress that another thread shows.
class TWriteControl {
public:
    TWriteControl();
    ~TWriteControl();
    TWriteControl(const TWriteControl&) = delete;
    TWriteControl& operator=(const TWriteControl&) = delete;

    void Cancel() noexcept;  // on any thread
    bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    long long Written() const noexcept { return written_.load(std::memory_order_relaxed); }

    // For the write: sleeps until `fd` takes bytes (or gives them, `out` false), `milliseconds`
    // pass (-1: no limit) or Cancel is called; false once cancelled.
    bool Wait(int fd, bool out, int milliseconds) const;
    void Count(std::size_t bytes) noexcept { written_.fetch_add(static_cast<long long>(bytes), std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<long long> written_{0};
    int wake_[2] = {-1, -1};  // a pipe whose reading end turns readable at Cancel
};

// One file written the safe way. A regular file (new, or replaced) is written to a hidden
// temporary file in the target's folder, named ".NAME.PID.XXXXXX.part" and locked (flock) while
// it is written, so that a later write can tell a dead writer's leftover from a live one; Open
// removes the dead writers' leftovers of the same target. Commit puts the whole file in place
// only after the write, the flush to disk and the close succeeded: by a rename, which keeps the
// replaced file's owner and group where this process may set them and its permissions without
// the setuid, setgid and sticky bits; or, for a file with several hard links, by copying the
// finished file into the target in place, so that every name sees the new picture. A symbolic
// link stays and the file it points to is replaced; a device or pipe is written straight.
// A write that is not committed removes its temporary file.
class TFileWrite : public TByteSink {
public:
    TFileWrite() = default;
    ~TFileWrite() override;
    TFileWrite(const TFileWrite&) = delete;
    TFileWrite& operator=(const TFileWrite&) = delete;

    // Before Open: the write ends when `control` is cancelled. A pipe or device is then opened
    // and written without blocking, so that a Cancel ends a wait for a reader or for room.
    void SetControl(TWriteControl* control) { control_ = control; }
    // False, with the reason in one line, when the file cannot be written.
    bool Open(const std::string& path, std::string& reason);
    // False, with the reason, on any failure; the previous file is then as it was (but for a
    // copy in place that fails halfway, which the reason says).
    bool Commit(std::string& reason);

protected:
    bool Put(const char* data, std::size_t size, std::string& reason) override;

private:
    bool OpenStraight(const std::string& path, std::string& reason);
    bool Flush(std::string& reason);
    bool CopyInPlace(std::string& reason);
    void Discard();

    int fd_ = -1;
    bool straight_ = false;    // a device or pipe: the bytes go to the target itself
    bool exists_ = false;      // a regular file is replaced; the old* members describe it
    bool linked_ = false;      // it has other hard links: copied into in place
    unsigned oldUid_ = 0, oldGid_ = 0, oldMode_ = 0;
    unsigned mode_ = 0;        // the permissions of the finished file
    std::string target_, temp_;
    int registered_ = -1;      // the temporary file's slot in the list an interrupt removes
    std::unique_ptr<char[]> buffer_;  // bytes not yet written, used_ of them
    std::size_t used_ = 0;
    TWriteControl* control_ = nullptr;
};

// Writes the bytes as one TFileWrite; false, with the reason, on any failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason,
                    TWriteControl* control = nullptr);

// Removes the temporary files of the writes under way in this process. Safe in a signal
// handler: an interrupted program leaves none behind.
void RemoveTemporaryFiles() noexcept;
