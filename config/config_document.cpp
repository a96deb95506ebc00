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
    return sections_.try_emplace(std::string(name)).first->second;
}
