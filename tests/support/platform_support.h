// Test fixtures that need the operating system's help.
#pragma once

#include "module_api.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// True where a file opened in text mode reads as Windows' C runtime reads
// it: "\r\n" turns into "\n", and a Ctrl-Z byte ends the file. Elsewhere
// text mode passes every byte through.
constexpr bool windowsTextMode =
#if defined(_WIN32)
    true;
#else
    false;
#endif

// A service table in memory that faults on any read: a module that touches
// it ends the test process with a failing status.
class FaultingServices {
public:
    FaultingServices();
    ~FaultingServices();
    FaultingServices(const FaultingServices&) = delete;
    FaultingServices& operator=(const FaultingServices&) = delete;

    const LoaderServices& table() const { return *static_cast<const LoaderServices*>(page_); }

private:
    void* page_;
    void* guard_;  // Windows: the handler that ends the process on a read
};

// Runs `action` while the existing file `path` cannot be opened for reading
// by this process (Windows: another handle holds it without sharing; POSIX:
// no permission, in a child without root's override). True when the action
// returned normally.
bool runWhileUnreadable(const std::string& path, const std::function<void()>& action);

// The words a file that this process cannot open for reading gets from
// modhost, as runWhileUnreadable makes it unreadable (Windows: in use;
// POSIX: no permission).
extern const char* const unreadableFileProblem;

// A device that opens like a file: /dev/null, or Windows' NUL.
extern const char* const nullDevicePath;

// Makes a FIFO at `path`; false where the system has none (Windows).
bool makeFifo(const std::string& path);

// Makes a bound local socket at `path`; false where the system makes none
// in its folders (Windows, in these builds).
bool makeSocket(const std::string& path);

// Makes `path` a file of `size` bytes that starts with `head`, ends with
// `tail` and holds zeros between them, with no disk space taken for those
// where the file system allows (a sparse file).
void writeSparseFile(const std::string& path, const std::string& head, std::uint64_t size,
                     const std::string& tail = "");

// True when this process still has the existing file `path` open. Windows:
// the file cannot be renamed, which is what a player's editor meets when it
// saves by renaming; POSIX, where an open file can be renamed: one of the
// process's descriptors names it.
bool fileIsHeldOpen(const std::string& path);
