// Exact-match key lookup for a configuration section.
#include "config_section.h"

ConfigSection::ConfigSection(std::pmr::memory_resource* arena) : values_(arena)
{
}

const std::string* ConfigSection::findValue(const std::string& key) const
{
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

std::string& ConfigSection::valueFor(const std::string& key)
{
    return values_[key];
}
