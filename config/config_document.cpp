// Exact-match section lookup for a configuration document.
#include "config_document.h"

void ConfigDocument::clear()
{
    sections_.clear();
}

const ConfigSection* ConfigDocument::findSection(std::string_view name) const
{
    const auto found = sections_.find(name);
    return found == sections_.end() ? nullptr : &found->second;
}

ConfigSection& ConfigDocument::sectionFor(std::string_view name)
{
    // One hash and one probe, whether the name is new or not. The name is copied
    // first, which allocates only when it is longer than a short string's
    // buffer: most names are new, and most are short.
    return sections_.try_emplace(std::string(name)).first->second;
}
