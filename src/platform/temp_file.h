#pragma once
// The diagnostic log's file: a new, uniquely named file in the system's
// temporary directory.

namespace platform {

constexpr int kMaxPath = 260;

// Creates a new empty file named from `prefix` and a system-chosen number and
// writes its path into `path`. Answers false (path empty) when no file could
// be made.
bool createTemporaryFile(const char* prefix, char (&path)[kMaxPath]);

// Deletes the file; an empty path or a missing file is no error.
void deleteFile(const char* path);

} // namespace platform
