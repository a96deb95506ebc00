// What the module and its host loader share: the exported record, the entry
// routine and the loader's service table. The module's one platform switch
// (export and calling convention); modhost's loading (host/platform.cpp) and
// the tests' fixtures (tests/support/platform_support.*) have their own.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#  if !defined(_M_IX86) && !defined(__i386__)
#    error "The host loader is a 32-bit process: build the module for x86 (Win32)."
#  endif
#  define MENUVOICE_EXPORT __declspec(dllexport)
#  define MENUVOICE_CDECL __cdecl
#else
#  define MENUVOICE_EXPORT __attribute__((visibility("default")))
#  define MENUVOICE_CDECL
#endif

// The record the loader reads before it calls Init: ten 32-bit fields, the
// first 24 and the rest 0. Their meaning is the loader's.
struct ModInfo {
    std::uint32_t fields[10];
};
static_assert(sizeof(ModInfo) == 40, "the loader reads exactly 40 bytes");

// Asks the loader to serve `replacementFile` whenever the game opens
// `gameFile`. The loader copies what it keeps: the module frees
// `replacementFile` as soon as the call returns.
using RedirectGameFileFn = void(MENUVOICE_CDECL*)(const char* gameFile,
                                                  const char* replacementFile);

// Any service entry point of the loader's table; the module calls none but
// redirectGameFile.
using LoaderServiceSlot = void(MENUVOICE_CDECL*)();

// The byte offset of redirectGameFile in the loader's table (its 19th 32-bit
// word on the loader's 32-bit platform).
constexpr std::size_t redirectGameFileOffset = 72;

// The loader's table of service entry points, as far as the module uses it.
struct LoaderServices {
    LoaderServiceSlot precedingSlots[redirectGameFileOffset / sizeof(LoaderServiceSlot)];
    RedirectGameFileFn redirectGameFile;
};
static_assert(offsetof(LoaderServices, redirectGameFile) == redirectGameFileOffset,
              "redirectGameFile must sit where the loader puts it");

// The type of Init, for a loader that looks it up by name.
using InitFn = void(MENUVOICE_CDECL*)(const char* modFolder, const LoaderServices& services);

extern "C" {

MENUVOICE_EXPORT extern ModInfo SADXModInfo;

// Called once by the loader, on its thread, with the module's folder (used
// byte for byte, no separator added) and its service table. Reads
// "<modFolder>\config.ini"; when section "Options" sets "MariaMenuVoice" to
// "true" in any letter case, asks the loader to serve six menu voice clips
// from the module's folder. Otherwise does nothing and reads no service.
//
// What it promises the loader:
// - It reads redirectGameFile from the table afresh for each of its six
//   calls, so an entry that the loader changes during one call serves the
//   calls after it.
// - Either all six calls are made or none. Should memory run out (the one
//   failure it can meet), it registers nothing and returns, and the game
//   keeps its own voices: nothing unwinds into the loader's frames, and the
//   loader's process goes on. (The MinGW build's C++ runtime first makes its
//   record of the thread's exceptions, a few dozen bytes; a process with no
//   memory left even for that when it calls Init still ends.)
MENUVOICE_EXPORT void MENUVOICE_CDECL Init(const char* modFolder,
                                           const LoaderServices& services) noexcept;
}
