#pragma once
// An output file that never harms what is already there. A regular file (new
// or existing, also through symbolic links) appears under its name only when
// it is complete: the data goes to a temporary file beside it, which commit()
// renames over the target and which is removed if the owner gives up. A
// device, FIFO or other non-regular file is written in place.
// The file a commit replaces is freed by a child process after the rename,
// so that the run does not wait for its blocks to be released.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class OutputFile {
public:
    // Checks that the target can be written or replaced and creates the
    // temporary file (or opens the target in place); throws ToolError naming
    // `target` otherwise, before any work is done.
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }
    // Written in place: there is no temporary file, and writePath() names
    // the target itself.
    bool inPlace() const { return inPlace_; }
    // The temporary file, or the target when written in place.
    const std::string& writePath() const { return writePath_; }
    // The descriptor of the open file. A caller that takes it over calls
    // releaseDescriptor(); one that reopens the file by name closes it
    // (never for a file written in place: a FIFO's reader would see its end).
    int descriptor() const { return fd_; }
    void releaseDescriptor() { fd_ = -1; }
    void closeDescriptor();

    // Closes what is still open and renames the temporary file to the target.
    void commit();
    // Removes the temporary file (also done by the destructor unless committed).
    void discard();

private:
    void openInPlace();
    void createTemporary(const std::string& final);

    std::string target_;
    std::string writePath_;
    int fd_ = -1;
    bool inPlace_ = false;
    bool done_ = false;
    std::string renameTarget_; // the file a symbolic link leads to, or the target
    // The end of the pipe that lets the child holding the replaced file go;
    // -1 when there is none.
    int releaseSignal_ = -1;
};

// Hands the finished part of a file that is being written to its disk from
// a thread of its own, so that the disk works during the run and little is
// left to write when the file is closed or renamed. The writer never waits
// for the disk: what it finishes while the thread is busy goes with the next
// hand-over. Stopping leaves what was not handed over to the file system.
// Where the system cannot be asked to, it does nothing and has no thread.
class WritebackStarter {
public:
    explicit WritebackStarter(int fd);
    ~WritebackStarter();
    WritebackStarter(const WritebackStarter&) = delete;
    WritebackStarter& operator=(const WritebackStarter&) = delete;

    // The file's first `end` bytes are written.
    void advance(uint64_t end);
    // Waits for the hand-over in progress, if any, and ends the thread.
    void stop();

private:
    void run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t started_ = 0; // handed over
    uint64_t end_ = 0;     // finished
    bool stopping_ = false;
    std::thread thread_;
};

// Where a name finally leads: symbolic links followed, also a last one that
// points to a file not yet made. Answers the name itself where it cannot tell.
std::string resolvedPath(const std::string& path);

// Which file a name stands for, whatever links, bind mounts or hard links
// lead to it: the device and inode of the file where it exists, else those
// of the folder it would be made in, with its last name. "-" stands for the
// open standard stream `stream`, and only where that is a regular file: a
// pipe or a terminal on both streams is no conflict.
class FileIdentity {
public:
    FileIdentity(const std::string& name, int stream);
    // Whether both are known and the same file (or the same name to be made).
    bool sameAs(const FileIdentity& other) const;

private:
    bool known_ = false;
    bool exists_ = false;
    uint64_t device_ = 0, inode_ = 0;
    std::string name_; // the last name of a file not yet made
};
