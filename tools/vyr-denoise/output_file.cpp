#include "output_file.h"

#include "tool_error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The permissions a plain creat() would give, since mkstemp makes 0600.
mode_t defaultMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target))
{
    const size_t slash = target_.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty())
        fail(target_, true, "not a file name");
    struct stat info;
    if (stat(target_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        fail(target_, true, "is a directory");
    std::string pattern = dir + "." + base + ".vyr-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
        fail(target_, true, "cannot create the file (" + systemError(errno) + ")");
    temporary_ = name.data();
    fchmod(fd_, defaultMode());
}

OutputFile::~OutputFile()
{
    if (!done_)
        discard();
}

void OutputFile::commit()
{
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0)
            fail(target_, true, "cannot write the file (" + systemError(errno) + ")");
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail(target_, true, "cannot rename " + temporary_ + " to it (" + systemError(errno) + ")");
    done_ = true;
}

void OutputFile::closeDescriptor()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void OutputFile::discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    done_ = true;
}
