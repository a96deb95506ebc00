// The in-memory configuration: named sections of named string values.
//
// Names, keys and values are byte strings compared exactly (length and
// bytes, letter case included). The empty name is the default section, which
// holds the entries that come before any section header.
#pragma once

#include "config_section.h"
#include "name_map.h"

#include <cstdio>
#include <string_view>

class ConfigDocument {
public:
    // Destroys every section with its keys and values.
    void clear();

    // The section with exactly this name, or null. Creates nothing and
    // allocates nothing.
    const ConfigSection* findSection(std::string_view name) const;

    // The section with exactly this name, created empty when there is none.
    // The reference stays valid while further sections are added. Should
    // memory run out, the exception reaches the caller and the document
    // keeps what it held.
    ConfigSection& sectionFor(std::string_view name);

    // Replaces the document's content with what `stream` holds, read from its
    // beginning to its end. The caller opens the stream (text mode) and closes
    // it. Read errors end the load silently, keeping what was read so far.
    // Should memory run out, std::bad_alloc reaches the caller, and the
    // document holds every section and entry stored before, each with its
    // value, and at most one thing more: the key being stored when memory ran
    // out, with an empty value.
    //
    // The format. The stream is read in chunks: a line, or, of a line longer
    // than 1023 bytes, each 1023-byte piece in turn and then the rest. Each
    // chunk, on its own, is one of:
    //   [name]     starts section "name" (the text up to the last "]");
    //   key=value  stores value under key (split at the first "=");
    //   key        stores an empty value under key;
    //   ; comment  a ";" ends the chunk's text, as do newline and carriage
    //              return.
    // Nothing is trimmed. A backslash escapes the next byte: \n and \r give
    // newline and carriage return, any other byte stands for itself.
    void loadFrom(std::FILE* stream);

private:
    NameMap<ConfigSection> sections_;
};
