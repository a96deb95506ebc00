// Exact-match section lookup for a configuration document.
#include "config_document.h"

void ConfigDocument::clear()
{
    // Every node, bucket array included, goes before the arena takes its
    // memory back; clear() alone would keep the buckets.
    sections_ = SectionMap(arena_.get());
    arena_->release();
}

const ConfigSection* ConfigDocument::findSection(const std::string& name) const
{
    const auto found = sections_.find(name);
    return found == sections_.end() ? nullptr : &found->second;
}

ConfigSection& ConfigDocument::sectionFor(const std::string& name)
{
    return sections_.try_emplace(name, arena_.get()).first->second;
}
