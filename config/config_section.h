// One named section of a configuration document: keys mapped to values.
#pragma once

#include "node_table.h"

#include <memory_resource>
#include <string>
#include <string_view>

class ConfigSection {
public:
    // An empty section whose keys and values are allocated from `arena`,
    // its document's, which outlives it and frees them all at once.
    explicit ConfigSection(NodeArena& arena) : arena_(&arena) {}
    // It stays where its document made it: references to it never dangle.
    ConfigSection(const ConfigSection&) = delete;
    ConfigSection& operator=(const ConfigSection&) = delete;
    ConfigSection(ConfigSection&&) = delete;
    ConfigSection& operator=(ConfigSection&&) = delete;
    ~ConfigSection() = default;

    // The stored value for exactly this key (bytes and length), or null.
    // Creates nothing.
    const std::pmr::string* findValue(std::string_view key) const;

    // The stored value for exactly this key, created empty when the key is
    // new. Assigning to the result replaces any earlier value; its bytes
    // come from the document's arena. The reference stays valid while
    // further keys are added.
    std::pmr::string& valueFor(std::string_view key);

private:
    // A key's node: its value, then the key's bytes.
    struct Entry {
        explicit Entry(std::pmr::memory_resource& arena) : value(&arena) {}
        std::pmr::string value;
        std::size_t nameLength = 0;
    };

    NodeArena* arena_;
    NodeTable<Entry> entries_;
};
