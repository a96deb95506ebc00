// One named section of a configuration document: keys mapped to values.
#pragma once

#include <memory_resource>
#include <string>
#include <unordered_map>

class ConfigSection {
public:
    // An empty section whose entries are allocated from `arena`, which
    // must outlive it: its document's, or by default the heap.
    explicit ConfigSection(std::pmr::memory_resource* arena = std::pmr::get_default_resource());

    // The stored value for exactly this key (bytes and length), or null.
    // Creates nothing.
    const std::string* findValue(const std::string& key) const;

    // The stored value for exactly this key, created empty when the key is
    // new. Assigning to the result replaces any earlier value. The reference
    // stays valid while further keys are added.
    std::string& valueFor(const std::string& key);

private:
    // Node-based: adding keys never moves a stored value.
    std::pmr::unordered_map<std::string, std::string> values_;
};
