// The platform switch for test fixtures: Windows calls or POSIX calls.
#include "platform_support.h"

#include "temp_folder.h"

#include <stdexcept>

#if defined(_WIN32)

#  include <windows.h>

#  include <winioctl.h>

#  include <cstdio>

namespace {

// Under load, Wine's crash handler has let a crashed test exit with status 0,
// a pass. Ends the process first, with a status that fails the test.
LONG CALLBACK endOnAccessViolation(EXCEPTION_POINTERS* exception)
{
    // The handler is called for exceptions of every kind in the process; the other kinds fall
    // through to the return below and go on to the next handler.
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        // What the test framework has printed so far names the test case.
        std::fflush(stdout);
        // A static array written with WriteFile needs no heap or C stream after the fault. The
        // count, sizeof message - 1, leaves out the closing null.
        static const char message[] =
            "access violation while a faulting service table was in place (a read of the "
            "table, or any other bad access)\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
        TerminateProcess(GetCurrentProcess(), 1);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The first argument 1 puts the handler ahead of the vectored handlers already registered. It
// serves the whole process, so while this object lives an access violation anywhere ends the test,
// not just one in the page.
FaultingServices::FaultingServices()
    : page_(VirtualAlloc(nullptr, sizeof(LoaderServices), MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS)),
      guard_(AddVectoredExceptionHandler(1, &endOnAccessViolation))
{
}

FaultingServices::~FaultingServices()
{
    RemoveVectoredExceptionHandler(guard_);
    // MEM_RELEASE takes size 0 and gives back the whole reservation.
    VirtualFree(page_, 0, MEM_RELEASE);
}

bool runWhileUnreadable(const std::string& path, const std::function<void()>& action)
{
    // Share mode 0 makes every other open of the file fail until this handle is closed.
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return false;
    }
    action();
    CloseHandle(held);
    return true;
}

const char* const unreadableFileProblem = "cannot be read: another program has it open";
const char* const nullDevicePath = "NUL";

bool makeFifo(const std::string&)
{
    return false;
}

bool makeSocket(const std::string&)
{
    return false;
}

void writeSparseFile(const std::string& path, const std::string& head, std::uint64_t size,
                     const std::string& tail)
{
    writeFile(path, head);
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path);
    }
    DWORD count = 0;
    // The result is ignored on purpose: without sparse support the zeros merely take disk space.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &count, nullptr);
    LARGE_INTEGER at = {};
    // `size` must be at least the tail's length, or the unsigned subtraction wraps. With size 1000
    // and a 4-byte tail the write starts at 996.
    at.QuadPart = static_cast<LONGLONG>(size - tail.size());
    bool written =
        SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0 &&
        WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &count, nullptr) != 0 &&
        count == tail.size();
    // With an empty tail the write above extends nothing, so this step alone gives the file its
    // length.
    at.QuadPart = static_cast<LONGLONG>(size);
    written =
        written && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
    CloseHandle(file);
    if (!written) {
        throw std::runtime_error("cannot grow " + path);
    }
}

bool fileIsHeldOpen(const std::string& path)
{
    const std::string moved = path + ".moved";
    // The rename serves as the probe, and any failure of it counts as held open. On success the
    // file is moved back, so the caller finds it under its old name.
    if (MoveFileA(path.c_str(), moved.c_str()) == 0) {
        return true;
    }
    MoveFileA(moved.c_str(), path.c_str());
    return false;
}

#else

#  include <fcntl.h>
#  include <filesystem>
#  include <sys/mman.h>
#  include <sys/socket.h>
#  include <sys/stat.h>
#  include <sys/un.h>
#  include <sys/wait.h>
#  include <unistd.h>

FaultingServices::FaultingServices()
    : page_(mmap(nullptr, sizeof(LoaderServices), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)),
      guard_(nullptr)  // a read ends the process with SIGSEGV, which fails the test
{
}

FaultingServices::~FaultingServices()
{
    munmap(page_, sizeof(LoaderServices));
}

bool runWhileUnreadable(const std::string& path, const std::function<void()>& action)
{
    // The mode stays 0 after the call, on both paths below.
    if (chmod(path.c_str(), 0) != 0) {
        return false;
    }
    if (geteuid() != 0) {
        action();
        return true;
    }
    // Root reads any file whatever its mode: run the action as "nobody".
    const pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        // The group goes first: once setuid has given up root, setgid would be refused. Status 2
        // makes the parent return false.
        if (setgid(nobody) != 0 || setuid(nobody) != 0) {
            _exit(2);
        }
        // The action runs in a copy of the process, so what it changes in memory never reaches the
        // parent; only the exit status does. _exit skips the exit handlers and the flushing of
        // stdio buffers inherited from the parent.
        action();
        _exit(0);
    }
    int status = 0;
    // A failed fork gives -1 and stops at the first test; a child killed by a signal fails
    // WIFEXITED.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

const char* const unreadableFileProblem = "cannot be read: permission denied";
const char* const nullDevicePath = "/dev/null";

bool makeFifo(const std::string& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

bool makeSocket(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because the zeroed address must keep one null
    // after the copied name.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    path.copy(address.sun_path, path.size());
    // The variable hides the function of the same name, hence the leading colons.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The name stays in the folder after the socket is closed.
    const bool bound = socket >= 0 && bind(socket, reinterpret_cast<const sockaddr*>(&address),
                                           sizeof address) == 0;
    if (socket >= 0) {
        close(socket);
    }
    return bound;
}

void writeSparseFile(const std::string& path, const std::string& head, std::uint64_t size,
                     const std::string& tail)
{
    writeFile(path, head);
    const int file = open(path.c_str(), O_WRONLY);
    // ftruncate sets the length first, filling the gap with zeros, then pwrite puts the tail over
    // the last bytes. An empty tail writes 0 bytes, which matches its size.
    const bool written =
        file >= 0 && ftruncate(file, static_cast<off_t>(size)) == 0 &&
        pwrite(file, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
            static_cast<ssize_t>(tail.size());
    if (file >= 0) {
        close(file);
    }
    if (!written) {
        throw std::runtime_error("cannot grow " + path);
    }
}

bool fileIsHeldOpen(const std::string& path)
{
    namespace fs = std::filesystem;
    // The descriptor links name resolved absolute paths, so `path` is resolved the same way before
    // comparing. canonical throws if the file does not exist.
    const fs::path target = fs::canonical(path);
    std::error_code ignored;
    for (const fs::directory_entry& descriptor : fs::directory_iterator("/proc/self/fd")) {
        // A link that cannot be read yields an empty path, which matches nothing, and the search
        // goes on.
        if (fs::read_symlink(descriptor.path(), ignored) == target) {
            return true;
        }
    }
    return false;
}

#endif
