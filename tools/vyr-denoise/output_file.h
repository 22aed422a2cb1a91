#pragma once
// An output file that appears under its name only when it is complete: the
// data goes to a temporary file in the same directory, which commit() renames
// over the target and which is removed if the owner gives up.
#include <string>

class OutputFile {
public:
    // Creates the temporary file; throws ToolError naming `target` when the
    // directory is not writable.
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }
    // The descriptor of the open temporary file. A caller that takes it over
    // calls releaseDescriptor(); one that reopens the file by name closes it.
    int descriptor() const { return fd_; }
    void releaseDescriptor() { fd_ = -1; }
    void closeDescriptor();

    // Closes what is still open and renames the temporary file to the target.
    void commit();
    // Removes the temporary file (also done by the destructor unless committed).
    void discard();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool done_ = false;
};
