#include "output_file.h"

#include "tool_error.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The permissions a plain creat() would give; the temporary file is made 0600.
mode_t defaultMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// "dir/" (empty for the current directory) and the last component.
void splitPath(const std::string& path, std::string& dir, std::string& base)
{
    const size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// What one hand-over to the disk takes: large enough that the calls do not
// count, small enough that stopping waits little for the one in progress
// (which waits itself while the disk's queue is full).
constexpr uint64_t kWritebackStep = 4 * 1024 * 1024;

// What the hidden name adds: "." in front, ".vyr-XXXXXX" behind.
constexpr size_t kTemporaryExtra = 12;

size_t nameMax(int folder)
{
    const long n = fpathconf(folder, _PC_NAME_MAX);
    return n > 0 ? static_cast<size_t>(n) : NAME_MAX;
}

// Makes hidden names ".BASE.vyr-XXXXXX", each X one of 62 letters and digits
// at random, and hands each to `make` (which answers -1 with errno set on
// failure) until it takes one that is not there yet. Answers 0 with `name`
// set, or the error.
template <typename Make> int tryHiddenNames(const std::string& base, std::string& name, Make make)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return errno;
        name = "." + base + ".vyr-";
        for (const unsigned char r : random)
            name += kLetters[r % (sizeof kLetters - 1)];
        if (make(name.c_str()) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

bool writeProtected(const std::string& path, const struct stat& info)
{
    // The superuser may write anything; a file without write permission is
    // still meant to be kept.
    if (geteuid() == 0)
        return (info.st_mode & 0222) == 0;
    return access(path.c_str(), W_OK) != 0;
}

// Whether the directory lets this user rename over an existing file of it.
bool renameAllowed(const std::string& dir, const struct stat& file)
{
    struct stat d;
    if (stat(dir.empty() ? "." : dir.c_str(), &d) != 0)
        return true; // creating the file answers for the directory
    const uid_t me = geteuid();
    return !(d.st_mode & S_ISVTX) || me == 0 || file.st_uid == me || d.st_uid == me;
}

// Opens a file only to keep it in existence, without reading it.
int holdFile(const std::string& path)
{
#ifdef O_PATH
    return open(path.c_str(), O_PATH | O_CLOEXEC);
#else
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
}

// In a child process: closes every descriptor but `a` and `b`, with one call
// per range where the kernel has it (Linux 5.9 on), else one by one.
void closeAllBut(int a, int b)
{
    const int low = a < b ? a : b, high = a < b ? b : a;
#ifdef __linux__
    if ((low == 0 || close_range(0, static_cast<unsigned>(low) - 1, 0) == 0) &&
        (high == low + 1 ||
         close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0) == 0) &&
        close_range(static_cast<unsigned>(high) + 1, ~0u, 0) == 0)
        return;
#endif
    const int count = getdtablesize();
    for (int fd = 0; fd < count; ++fd)
        if (fd != a && fd != b)
            close(fd);
}

// Starts a child process that keeps `path` open until the returned pipe end
// is closed (or this process ends) and then closes it. Once a rename has
// taken the file's name, that close is its last one, which frees its blocks
// in the child: on a disk that discards freed blocks, that waits for the
// disk. -1, with nothing started, where that cannot be done.
int startRelease(const std::string& path)
{
    const int file = holdFile(path);
    if (file < 0)
        return -1;
    int ends[2];
    if (pipe(ends) != 0) {
        close(file);
        return -1;
    }
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe after a fork of a threaded process. Its
        // own copy of the pipe's other end first: while that is open, the
        // end would never come.
        close(ends[1]);
        closeAllBut(file, ends[0]);
        char c;
        while (read(ends[0], &c, 1) < 0 && errno == EINTR) {
        }
        close(file);
        _exit(0);
    }
    close(file);
    close(ends[0]);
    if (child < 0) {
        close(ends[1]);
        return -1;
    }
    return ends[1];
}

} // namespace

WritebackStarter::WritebackStarter(int fd) : fd_(fd)
{
#ifdef __linux__
    thread_ = std::thread([this] { run(); });
#endif
}

WritebackStarter::~WritebackStarter()
{
    stop();
}

void WritebackStarter::advance(uint64_t end)
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        end_ = end;
    }
    wake_.notify_one();
}

void WritebackStarter::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WritebackStarter::run()
{
#ifdef __linux__
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || end_ - started_ >= kWritebackStep; });
        if (stopping_)
            return;
        const uint64_t from = started_, length = kWritebackStep;
        started_ += length;
        hold.unlock();
        // Only starts the writing: no wait for the data, and no flush of the
        // disk's cache; it waits only where the disk's queue is full.
        (void)sync_file_range(fd_, static_cast<off64_t>(from), static_cast<off64_t>(length),
                              SYNC_FILE_RANGE_WRITE);
        hold.lock();
    }
#endif
}

std::string resolvedPath(const std::string& path)
{
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (lstat(p.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return p;
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(p.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            return p;
        const std::string to(link.data(), static_cast<size_t>(n));
        std::string dir, base;
        splitPath(p, dir, base);
        p = to[0] == '/' ? to : dir + to;
    }
    return p;
}

FileIdentity::FileIdentity(const std::string& name, int stream)
{
    struct stat info;
    if (name == "-") {
        known_ = exists_ = fstat(stream, &info) == 0 && S_ISREG(info.st_mode);
    } else if (stat(name.c_str(), &info) == 0) {
        known_ = exists_ = true;
    } else {
        // Not made yet: the folder it would be made in, and the name there.
        std::string dir;
        splitPath(resolvedPath(name), dir, name_);
        known_ = !name_.empty() && stat(dir.empty() ? "." : dir.c_str(), &info) == 0;
    }
    if (known_) {
        device_ = info.st_dev;
        inode_ = info.st_ino;
    }
}

bool FileIdentity::sameAs(const FileIdentity& other) const
{
    return known_ && other.known_ && exists_ == other.exists_ && device_ == other.device_ &&
           inode_ == other.inode_ && name_ == other.name_;
}

OutputFile::OutputFile(std::string target) : target_(std::move(target))
{
    std::string dir, base;
    splitPath(target_, dir, base);
    if (base.empty())
        fail(target_, true, "not a file name");
    struct stat info;
    const bool exists = stat(target_.c_str(), &info) == 0;
    if (!exists && errno != ENOENT)
        fail(target_, true, "cannot create the file (" + systemError(errno) + ")");
    if (exists && S_ISDIR(info.st_mode))
        fail(target_, true, "is a directory");
    if (exists && S_ISSOCK(info.st_mode))
        fail(target_, true, "is a socket; name a file, a device or a FIFO");
    if (exists && !S_ISREG(info.st_mode)) {
        openInPlace();
        return;
    }
    const std::string resolved = resolvedPath(target_);
    splitPath(resolved, dir, name_);
    if (exists && writeProtected(resolved, info))
        fail(target_, true, "is write-protected; make it writable or remove it first");
    if (exists && !renameAllowed(dir, info))
        fail(target_, true,
             "cannot be replaced: it belongs to another user in a directory with the sticky bit");
    existed_ = exists;
    folder_ = open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        fail(target_, true, "cannot create the file (" + systemError(errno) + ")");
    try {
        if (name_.size() > nameMax(folder_))
            fail(target_, true, "the name is too long for its directory");
        createTemporary(dir);
    } catch (...) {
        closeFolder();
        throw;
    }
    if (exists) {
        // The replacement keeps the owner and the permissions of the old file.
        if (fchown(fd_, info.st_uid, info.st_gid) != 0) {
            // Only the superuser may give a file away; the group may still fit.
            (void)!fchown(fd_, static_cast<uid_t>(-1), info.st_gid);
        }
        fchmod(fd_, info.st_mode & 07777);
        // Only the rename's taking the last name frees a file.
        if (info.st_nlink == 1)
            releaseSignal_ = startRelease(resolved);
    } else {
        fchmod(fd_, defaultMode());
    }
}

void OutputFile::openInPlace()
{
    // Devices and FIFOs: written as they are, never replaced, never removed.
    fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        fail(target_, true, "cannot write (" + systemError(errno) + ")");
    inPlace_ = true;
    writePath_ = target_;
}

void OutputFile::createTemporary(const std::string& dir)
{
    if (createUnnamed())
        return;
    std::string name;
    int fd = -1;
    const int error = tryHiddenNames(hiddenBase(), name, [&](const char* candidate) {
        fd = openat(folder_, candidate, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        return fd < 0 ? -1 : 0;
    });
    if (error != 0)
        fail(target_, true, "cannot create the file (" + systemError(error) + ")");
    fd_ = fd;
    hidden_ = name;
    writePath_ = dir + name;
}

bool OutputFile::createUnnamed()
{
#ifdef O_TMPFILE
    // Where the file system has no unnamed files, the hidden one serves.
    const int fd = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // It is linked in, and reopened by writers, through /proc.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    struct stat made, seen;
    if (fstat(fd, &made) != 0 || stat(path.c_str(), &seen) != 0 || made.st_dev != seen.st_dev ||
        made.st_ino != seen.st_ino) {
        close(fd);
        return false;
    }
    fd_ = fd;
    writePath_ = path;
    return true;
#else
    return false;
#endif
}

std::string OutputFile::hiddenBase() const
{
    // A long name is shortened in the hidden one, so that every name the
    // directory takes can be written.
    std::string base = name_;
    const size_t room = nameMax(folder_) - kTemporaryExtra;
    if (base.size() > room)
        base.resize(room);
    return base;
}

void OutputFile::linkUnnamed()
{
    // A new file goes straight under its name. One that replaces a file
    // (also one made there meanwhile) is linked under a hidden name first
    // and renamed over it.
    const char* from = writePath_.c_str();
    if (!existed_ && linkat(AT_FDCWD, from, folder_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;
    if (!existed_ && errno != EEXIST)
        fail(target_, true, "cannot put the file under its name (" + systemError(errno) + ")");
    std::string name;
    int error = tryHiddenNames(hiddenBase(), name, [&](const char* candidate) {
        return linkat(AT_FDCWD, from, folder_, candidate, AT_SYMLINK_FOLLOW);
    });
    if (error == 0 && renameat(folder_, name.c_str(), folder_, name_.c_str()) != 0) {
        error = errno;
        unlinkat(folder_, name.c_str(), 0);
    }
    if (error != 0)
        fail(target_, true, "cannot put the file under its name (" + systemError(error) + ")");
}

OutputFile::~OutputFile()
{
    if (!done_)
        discard();
}

void OutputFile::finishWriting()
{
    if (written_ || fd_ < 0)
        return;
    written_ = true;
    if (!inPlace_ && hidden_.empty()) {
        // An unnamed file stays open until it is linked in; closing a
        // duplicate reports what the last close would.
        const int copy = dup(fd_);
        if (copy < 0 || close(copy) != 0)
            fail(target_, true, "cannot write (" + systemError(errno) + ")");
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0)
        fail(target_, true, "cannot write (" + systemError(errno) + ")");
}

void OutputFile::commit()
{
    finishWriting();
    if (!inPlace_ && hidden_.empty())
        linkUnnamed();
    else if (!inPlace_ && renameat(folder_, hidden_.c_str(), folder_, name_.c_str()) != 0)
        fail(target_, true, "cannot put the file under its name (" + systemError(errno) + ")");
    done_ = true;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    closeFolder();
    // The child frees the replaced file; nothing waits for it.
    if (releaseSignal_ >= 0)
        close(releaseSignal_);
    releaseSignal_ = -1;
}

void OutputFile::discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!hidden_.empty())
        unlinkat(folder_, hidden_.c_str(), 0);
    hidden_.clear();
    closeFolder();
    done_ = true;
    // The old file keeps its name: the child only lets go of it.
    if (releaseSignal_ >= 0)
        close(releaseSignal_);
    releaseSignal_ = -1;
}

void OutputFile::closeFolder()
{
    if (folder_ >= 0)
        close(folder_);
    folder_ = -1;
}
