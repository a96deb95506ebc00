// Exact-match section lookup for a configuration document.
#include "config_document.h"

void ConfigDocument::clear()
{
    sections_.clear();
}

const ConfigSection* ConfigDocument::findSection(const std::string& name) const
{
    const auto found = sections_.find(name);
    return found == sections_.end() ? nullptr : &found->second;
}

ConfigSection& ConfigDocument::sectionFor(const std::string& name)
{
    return sections_[name];
}
