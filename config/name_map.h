// The hash map that holds a document's sections and a section's values.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// Hashes a name as its bytes, whether it comes as a std::string or as a
// std::string_view, so that a lookup by view builds no string.
struct NameHash {
    using is_transparent = void;

    // Not noexcept, on purpose: libstdc++ then keeps each name's hash in its
    // node, so a lookup hashes only the name it looks for and compares a
    // candidate's bytes only when the hashes match.
    std::size_t operator()(std::string_view name) const
    {
        return std::hash<std::string_view>{}(name);
    }
};

// Names compared exactly, length and bytes, letter case included. Nodes
// never move, so a reference to a value stays valid while the map grows.
template <typename Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;
