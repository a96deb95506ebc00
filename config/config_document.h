// The in-memory configuration: named sections of named string values.
//
// Names, keys and values are byte strings compared exactly (length and
// bytes, letter case included). The empty name is the default section, which
// holds the entries that come before any section header.
#pragma once

#include "config_section.h"

#include <cstdio>
#include <memory>
#include <string_view>

class ConfigDocument {
public:
    ConfigDocument() = default;
    // Not copyable. Movable: the sections stay in their arena, which moves
    // with them; the moved-from document is empty and usable.
    ConfigDocument(const ConfigDocument&) = delete;
    ConfigDocument& operator=(const ConfigDocument&) = delete;
    ConfigDocument(ConfigDocument&& other) noexcept = default;
    ConfigDocument& operator=(ConfigDocument&& other) noexcept = default;
    ~ConfigDocument() = default;

    // Destroys every section with its keys and values.
    void clear();

    // The section with exactly this name, or null. Creates nothing.
    const ConfigSection* findSection(std::string_view name) const;

    // The section with exactly this name, created empty when there is none.
    // The reference stays valid while further sections are added.
    ConfigSection& sectionFor(std::string_view name);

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
    // A section's node: the section, then its name's bytes.
    struct SectionNode {
        explicit SectionNode(NodeArena& arena) : section(arena) {}
        ConfigSection section;
        std::size_t nameLength = 0;
    };

    // Where every section, key and value lives. Made with the first
    // section; held by pointer so that it stays where the sections and
    // values point when the document moves.
    // Declared first: a move assignment frees the old arena before the
    // table takes the new slots, and the old slots are never read again.
    std::unique_ptr<NodeArena> arena_;
    NodeTable<SectionNode> sections_;
};
