#pragma once
// An output file that never harms what is already there. A regular file (new
// or existing, also through symbolic links) appears under its name only when
// it is complete: the data goes to a temporary file in the target's folder,
// which commit() puts under the target's name and which is removed if the
// owner gives up. The temporary file has no name where the file system can
// make one so (nothing is left if the process is killed), else it is a hidden
// file beside the target. The folder is held open, and everything is done
// relative to it, so that a folder renamed during the run takes the output
// with it. A device, FIFO or other non-regular file is written in place.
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
    // A name that opens the file again, for writers that open their file
    // themselves: the target when written in place, else the temporary file
    // (through /proc/self/fd where it has no name).
    const std::string& writePath() const { return writePath_; }
    // The descriptor of the open file, the owner's until the commit or the
    // discard.
    int descriptor() const { return fd_; }

    // Everything is written: reports the write errors that only a close
    // tells (a network file system's). The file is not yet under its name.
    void finishWriting();
    // Finishes writing if that is not done yet and puts the temporary file
    // under the target's name.
    void commit();
    // Removes the temporary file (also done by the destructor unless committed).
    void discard();

private:
    void openInPlace();
    void createTemporary(const std::string& dir);
    bool createUnnamed();
    std::string hiddenBase() const;
    void linkUnnamed();
    void closeFolder();

    std::string target_;
    std::string writePath_;
    int fd_ = -1;
    bool inPlace_ = false;
    bool done_ = false;
    bool written_ = false; // finishWriting() done
    int folder_ = -1;      // the folder of the file a link leads to, or the target's
    std::string name_;     // the target's last name in it
    std::string hidden_;   // the temporary file's name in it; empty where it has none
    bool existed_ = false; // the target was there when the run began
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
