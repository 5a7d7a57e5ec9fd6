// Files written the safe way: what a replaced file keeps (its other names, owner and group,
// permissions without setuid, setgid and sticky, the symbolic link), and how a later write tells
// a dead writer's temporary file from a live one's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "output/file_write.hpp"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct stat Stat(const fs::path& path, bool follow = true) {
    struct stat info {};
    EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The names in a folder, hidden ones included.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The number of a process that has ended.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class FileWrite : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) / ("file_write_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(FileWrite, AReplacedFileKeepsItsNamesOwnerAndASafeMode) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        mode_t mode;        // given to the old file; 0: as created
        bool giveAway;      // the old file belongs to another user and group (root only)
        bool hardLink;      // the old file has a second name
        bool symbolicLink;  // the picture is written through a link to the old file
    };
    const Case cases[] = {
        {"a plain file keeps its permissions", 0640, false, false, false},
        {"setuid, setgid and sticky bits stay off the picture", 07755, false, false, false},
        {"another user's file keeps its owner and group", 0644, true, false, false},
        {"a file with two names is rewritten in place: both see the picture", 0644, false, true, false},
        {"a file with two names loses setuid in place as well", 04755, true, true, false},
        {"a symbolic link stays; the file it names is replaced and keeps its owner", 0600, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.giveAway && !root) {
            std::cout << "[ SKIPPED  ] " << c.name << ": changing a file's owner needs root\n";
            continue;
        }
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path old = folder / "old.png", other = folder / "other.png", link = folder / "link.png";
        Put(old, "the previous picture, longer than the new one");
        ASSERT_EQ(::chmod(old.c_str(), c.mode), 0);
        if (c.giveAway) {
            ASSERT_EQ(::chown(old.c_str(), 12345, 23456), 0);
        }
        if (c.hardLink) fs::create_hard_link(old, other);
        if (c.symbolicLink) fs::create_symlink("old.png", link);
        const struct stat before = Stat(old);

        std::string reason;
        ASSERT_TRUE(WriteFileBytes((c.symbolicLink ? link : old).string(), "new picture", reason)) << reason;

        const struct stat after = Stat(old);
        EXPECT_EQ(Read(old), "new picture");
        EXPECT_EQ(after.st_mode & 07777, c.mode & 0777);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        if (c.hardLink) {
            EXPECT_EQ(Read(other), "new picture");
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_nlink, 2u);
        }
        if (c.symbolicLink) {
            EXPECT_TRUE(S_ISLNK(Stat(link, false).st_mode));
            EXPECT_EQ(fs::read_symlink(link), "old.png");
        }
        std::vector<std::string> expected = {"old.png"};
        if (c.hardLink) expected.push_back("other.png");
        if (c.symbolicLink) expected.insert(expected.begin(), "link.png");
        EXPECT_EQ(Names(folder), expected) << "no temporary file is left";
    }
}

TEST_F(FileWrite, ALaterWriteRemovesOnlyTheDeadWritersTemporaryFilesOfItsTarget) {
    const std::string dead = std::to_string(EndedProcess());
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string living = std::to_string(sleeper);
    struct Case {
        std::string name;
        bool locked;  // a writer holds its lock
        bool kept;
    };
    const Case cases[] = {
        {".picture.png." + dead + ".a1B2c3.part", false, false},     // a dead writer's
        {".picture.png." + dead + ".d4E5f6.part", true, true},       // locked: its writer lives elsewhere
        {".picture.png." + living + ".g7H8i9.part", false, true},    // its process runs: about to lock it
        {".other.png." + dead + ".j1K2l3.part", false, true},        // another target's
        {".picture.png.m4N5o6.part", false, true},                    // not named by a writer that locks
        {".picture.png." + dead + ".p7Q8r9.partial", false, true},   // not a temporary file's name
    };
    std::vector<int> locks;
    std::vector<std::string> expected = {"picture.png"};
    for (const Case& c : cases) {
        Put(folder / c.name, "left over");
        if (c.locked) {
            locks.push_back(::open((folder / c.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
        if (c.kept) expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    std::string reason;
    EXPECT_TRUE(WriteFileBytes((folder / "picture.png").string(), "picture", reason)) << reason;
    EXPECT_EQ(Names(folder), expected);
    for (const int fd : locks) ::close(fd);
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST_F(FileWrite, AWriteThatEndsEarlyLeavesNothingBehind) {
    const fs::path target = folder / "picture.png";
    std::string reason;
    {
        TFileWrite file;
        ASSERT_TRUE(file.Open(target.string(), reason)) << reason;
        file.Write(std::string(3 << 20, 'x'));
        ASSERT_EQ(Names(folder).size(), 1u) << "the temporary file exists while it is written";
    }
    EXPECT_TRUE(Names(folder).empty()) << "a write never committed";

    TFileWrite interrupted;
    ASSERT_TRUE(interrupted.Open(target.string(), reason)) << reason;
    interrupted.Write(std::string(3 << 20, 'x'));
    RemoveTemporaryFiles();
    EXPECT_TRUE(Names(folder).empty()) << "what an interrupt removes";
    EXPECT_FALSE(interrupted.Commit(reason));

    // A pipe whose reader is gone: the write fails with the reason instead of a signal.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    TFileWrite pipe;
    ASSERT_TRUE(pipe.Open("/proc/self/fd/" + std::to_string(ends[1]), reason)) << reason;
    pipe.Write(std::string(1 << 20, 'x'));
    EXPECT_FALSE(pipe.Commit(reason));
    EXPECT_EQ(reason, "Broken pipe");
    ::signal(SIGPIPE, previous);
    ::close(ends[1]);
}

// An interrupt at any moment of a write's opening leaves no file behind: a temporary file is never
// on the disk without its name in the list that the interrupt removes. Each child opens and drops
// writes until the signal comes at a random moment.
TEST_F(FileWrite, AnInterruptAtAnyMomentOfOpeningLeavesNoTemporaryFile) {
    const std::string target = (folder / "picture.png").string();
    std::srand(7);
    for (int round = 0; round < 300; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGTERM, [](int) {
                RemoveTemporaryFiles();
                ::_exit(0);
            });
            if (::write(ready[1], "", 1) != 1) ::_exit(3);
            for (;;) {
                TFileWrite file;
                std::string reason;
                if (!file.Open(target, reason)) ::_exit(2);
            }
        }
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child's handler is in place";
        ::close(ready[0]);
        ::close(ready[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 2000));
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        ASSERT_TRUE(Names(folder).empty()) << "round " << round << ": " << Names(folder).front();
    }
}

// A write under a control ends at Cancel, from another thread, whatever it waits for: a pipe
// that no program reads, a reader that takes nothing, or nothing at all; a file it would have
// replaced keeps its bytes and no temporary file stays.
TEST_F(FileWrite, ACancelEndsTheWriteWhateverItWaitsForAndKeepsTheOldFile) {
    const fs::path fifo = folder / "pipe.png", kept = folder / "kept.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Put(kept, "old picture");
    struct TCase {
        const char* name;
        fs::path target;
        bool reader;  // a reader that holds the pipe open and never reads
        bool opens;   // Open succeeds before the Cancel
    } cases[] = {
        {"a pipe that no program reads", fifo, false, false},
        {"a pipe whose reader takes nothing", fifo, true, true},
        {"a file that would be replaced", kept, false, true},
    };
    // A Cancel that ends nothing fails the run instead of hanging it.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::fputs("a cancelled write did not end\n", stderr);
        std::_Exit(4);
    }).detach();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int reader = c.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        TWriteControl control;
        TFileWrite file;
        file.SetControl(&control);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            control.Cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        std::string reason;
        bool written = file.Open(c.target.string(), reason);
        EXPECT_EQ(written, c.opens) << reason;
        if (written) {
            // More than a pipe holds; a file's bytes all go before the Cancel.
            file.Write(std::string(4 << 20, 'x'));
            if (!c.reader) std::this_thread::sleep_for(std::chrono::milliseconds(400));
            written = file.Commit(reason);
        }
        canceller.join();
        EXPECT_FALSE(written);
        EXPECT_EQ(reason, "cancelled");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(Read(kept), "old picture");
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"kept.png", "pipe.png"}));
    }
    // Uncancelled, the same write goes through, and counts its bytes.
    TWriteControl control;
    TFileWrite file;
    file.SetControl(&control);
    std::string reason;
    ASSERT_TRUE(file.Open(kept.string(), reason)) << reason;
    file.Write(std::string(4 << 20, 'y'));
    EXPECT_TRUE(file.Commit(reason)) << reason;
    EXPECT_EQ(control.Written(), 4 << 20);
    EXPECT_EQ(Read(kept), std::string(4 << 20, 'y'));
}

}  // namespace
