// A file that modhost reads, opened only when it is a regular file and read
// at 64-bit offsets, the same in the native and the 32-bit Windows builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What stands in the way of reading a path as a regular file.
enum class FileProblem {
    none,
    missing,  // nothing at that path, or a part of it that is no folder
    noPermission,
    inUse,  // Windows: another program has it open without sharing it
    folder,
    namedPipe,   // a FIFO
    device,      // /dev/zero, a terminal, Windows' NUL or CON
    notRegular,  // anything else that is no regular file, such as a socket
    unreadable,  // opened, but a read of it failed
};

// The problem in a few words that follow the file's path: "missing", "is a
// folder, not a file", "cannot be read: permission denied". The same words
// on every platform.
const char* describeFileProblem(FileProblem problem);

// A regular file open for reading, or why it is not. Opening never blocks:
// what is not a regular file is refused before anything is read of it, and
// opened, if at all, without waiting for a writer.
class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    FileProblem problem() const { return problem_; }
    std::uint64_t size() const { return size_; }

    // Reads `count` bytes at `offset`; false when not all of them can be read.
    bool readAt(std::uint64_t offset, unsigned char* into, std::size_t count) const;

private:
    FileProblem problem_ = FileProblem::none;
    std::uint64_t size_ = 0;
    std::intptr_t handle_;  // a file descriptor, or a Windows HANDLE
};

// Why `path` cannot be read as a regular file; FileProblem::none when it can.
FileProblem regularFileProblem(const std::string& path);
