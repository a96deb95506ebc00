// Exact-match key lookup for a configuration section.
#include "config_section.h"

const std::pmr::string* ConfigSection::findValue(std::string_view key) const
{
    const Entry* entry = entries_.find(key);
    return entry == nullptr ? nullptr : &entry->value;
}

std::pmr::string& ConfigSection::valueFor(std::string_view key)
{
    return entries_
        .findOrAdd(key, *arena_,
                   [this, key] { return makeNode<Entry>(arena_->bytes, key, arena_->bytes); })
        .value;
}
