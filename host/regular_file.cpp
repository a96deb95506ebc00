// The platform switch for reading a file: CreateFile and ReadFile on Windows,
// open and pread elsewhere.
#include "regular_file.h"

#include <algorithm>

const char* describeFileProblem(FileProblem problem)
{
    switch (problem) {
    case FileProblem::none:
        return "";
    case FileProblem::missing:
        return "missing";
    case FileProblem::noPermission:
        return "cannot be read: permission denied";
    case FileProblem::inUse:
        return "cannot be read: another program has it open";
    case FileProblem::folder:
        return "is a folder, not a file";
    case FileProblem::namedPipe:
        return "is a named pipe (FIFO), not a file";
    case FileProblem::device:
        return "is a device, not a file";
    case FileProblem::notRegular:
        return "is not a regular file";
    case FileProblem::unreadable:
        break;
    }
    return "cannot be read";
}

FileProblem regularFileProblem(const std::string& path)
{
    return RegularFile(path).problem();
}

#if defined(_WIN32)

#  include <windows.h>

namespace {

FileProblem problemOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return FileProblem::missing;
    case ERROR_ACCESS_DENIED:
        return FileProblem::noPermission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FileProblem::inUse;
    default:
        return FileProblem::unreadable;
    }
}

// The field holds a descriptor natively and a HANDLE here: an integer wide
// enough for either, turned back into the pointer it came from.
HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

RegularFile::RegularFile(const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))
{
    // A folder does not open without backup semantics, and would read as
    // access denied. Wine gives a FIFO or a device no attributes: opening it
    // tells what it is.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES &&
        problemOf(GetLastError()) == FileProblem::missing) {
        problem_ = FileProblem::missing;
        return;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        problem_ = FileProblem::folder;
        return;
    }
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem_ = problemOf(GetLastError());
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    // Devices (NUL, CON, COM1) and pipes open like files; only a disk file
    // is one.
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        problem_ = FileProblem::namedPipe;
        return;
    case FILE_TYPE_CHAR:
        problem_ = FileProblem::device;
        return;
    default:
        problem_ = FileProblem::notRegular;
        return;
    }
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file, &size) == 0) {
        problem_ = FileProblem::unreadable;
        return;
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

RegularFile::~RegularFile()
{
    if (handleOf(handle_) != INVALID_HANDLE_VALUE) {
        CloseHandle(handleOf(handle_));
    }
}

bool RegularFile::readAt(std::uint64_t offset, unsigned char* into, std::size_t count) const
{
    if (problem_ != FileProblem::none) {
        return false;
    }
    while (count > 0) {
        // On a handle opened for plain reads, the OVERLAPPED only places
        // the read: ReadFile still waits for it.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30));
        DWORD got = 0;
        if (ReadFile(handleOf(handle_), into, asked, &got, &at) == 0 || got == 0) {
            return false;
        }
        into += got;
        offset += got;
        count -= got;
    }
    return true;
}

#else

#  include <cerrno>
#  include <fcntl.h>
#  include <limits>
#  include <sys/stat.h>
#  include <unistd.h>

// Offsets past 2 GiB need a 64-bit off_t (the build asks for one).
static_assert(sizeof(off_t) >= sizeof(std::uint64_t), "off_t must be 64 bits");

namespace {

FileProblem problemOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileProblem::missing;
    case EACCES:
    case EPERM:
        return FileProblem::noPermission;
    default:
        return FileProblem::unreadable;
    }
}

FileProblem kindProblem(mode_t mode)
{
    if (S_ISREG(mode)) {
        return FileProblem::none;
    }
    if (S_ISDIR(mode)) {
        return FileProblem::folder;
    }
    if (S_ISFIFO(mode)) {
        return FileProblem::namedPipe;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileProblem::device;
    }
    return FileProblem::notRegular;
}

}  // namespace

RegularFile::RegularFile(const std::string& path) : handle_(-1)
{
    // The kind first: opening a device can do something of its own, and a
    // FIFO's open waits for a writer.
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0) {
        problem_ = problemOf(errno);
        return;
    }
    problem_ = kindProblem(status.st_mode);
    if (problem_ != FileProblem::none) {
        return;
    }
    // Non-blocking, in case a FIFO took the file's place since; then the
    // kind again, of what was opened.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        problem_ = problemOf(errno);
        return;
    }
    handle_ = descriptor;
    if (fstat(descriptor, &status) != 0) {
        problem_ = FileProblem::unreadable;
        return;
    }
    problem_ = kindProblem(status.st_mode);
    size_ = static_cast<std::uint64_t>(status.st_size);
}

RegularFile::~RegularFile()
{
    if (handle_ >= 0) {
        close(static_cast<int>(handle_));
    }
}

bool RegularFile::readAt(std::uint64_t offset, unsigned char* into, std::size_t count) const
{
    if (problem_ != FileProblem::none) {
        return false;
    }
    while (count > 0) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        const ssize_t got =
            pread(static_cast<int>(handle_), into, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

#endif
