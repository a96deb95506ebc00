// The in-memory configuration: named sections of named string values.
//
// Names, keys and values are byte strings compared exactly (length and
// bytes, letter case included). The empty name is the default section, which
// holds the entries that come before any section header.
#pragma once

#include "config_section.h"

#include <cstdio>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>

class ConfigDocument {
public:
    // Destroys every section with its keys and values.
    void clear();

    // The section with exactly this name, or null. Creates nothing.
    const ConfigSection* findSection(const std::string& name) const;

    // The section with exactly this name, created empty when there is none.
    // The reference stays valid while further sections are added.
    ConfigSection& sectionFor(const std::string& name);

    // Replaces the document's content with what `stream` holds, read from its
    // beginning to its end. The caller opens the stream (text mode) and closes
    // it. Read errors end the load silently, keeping what was read so far.
    //
    // The format, line by line (a line is at most 1023 bytes; the rest of a
    // longer line is read as further lines):
    //   [name]     starts section "name" (the text up to the last "]");
    //   key=value  stores value under key (split at the first "=");
    //   key        stores an empty value under key;
    //   ; comment  a ";" ends the line, as do newline and carriage return.
    // Nothing is trimmed. A backslash escapes the next byte: \n and \r give
    // newline and carriage return, any other byte stands for itself.
    void loadFrom(std::FILE* stream);

private:
    // The map nodes of every section and entry come from one arena, since
    // nothing is ever removed but all at once: no allocation or free per
    // entry. Held by pointer so that a moved document keeps its nodes' home.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_ =
        std::make_unique<std::pmr::monotonic_buffer_resource>();
    // Node-based: adding sections never moves an existing one.
    using SectionMap = std::pmr::unordered_map<std::string, ConfigSection>;
    SectionMap sections_{arena_.get()};
};
