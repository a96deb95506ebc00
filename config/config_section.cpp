// A section of a configuration document: finding a key's value, and creating it.
#include "config_section.h"

const std::string* ConfigSection::findValue(std::string_view key) const
{
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

std::string& ConfigSection::valueFor(std::string_view key)
{
    // One hash and one probe, whether the key is new or not. The key is copied
    // first, which allocates only when it is longer than a short string's
    // buffer: most keys are new, and most are short.
    return values_.try_emplace(std::string(key)).first->second;
}
