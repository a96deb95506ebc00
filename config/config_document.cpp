// Exact-match section lookup for a configuration document.
#include "config_document.h"

void ConfigDocument::clear()
{
    // The nodes need no destruction: releasing the arena frees them all.
    sections_ = NodeTable<SectionNode>();
    if (arena_ != nullptr) {
        arena_->release();
    }
}

const ConfigSection* ConfigDocument::findSection(std::string_view name) const
{
    const SectionNode* node = sections_.find(name);
    return node == nullptr ? nullptr : &node->section;
}

ConfigSection& ConfigDocument::sectionFor(std::string_view name)
{
    if (arena_ == nullptr) {
        arena_ = std::make_unique<NodeArena>();
    }
    return sections_
        .findOrAdd(name, *arena_,
                   [this, name] { return makeNode<SectionNode>(arena_->bytes, name, *arena_); })
        .section;
}
