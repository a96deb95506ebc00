// The document's lookups allocate nothing, so they create nothing either:
// a name is looked up as a view of its bytes, however long it is, and
// Init can ask for a section or a key that a config.ini lacks at no cost.
#include "config_document.h"
#include "support/allocation_counter.h"

#include <doctest.h>

#include <string>

namespace {

TEST_CASE("ConfigLookup: finding a section or a value allocates nothing")
{
    // Longer than any short-string buffer: a copy of it would be a block.
    const std::string longName(100, 'n');
    ConfigDocument document;
    ConfigSection& section = document.sectionFor(longName);
    section.valueFor(longName) = "v";
    section.valueFor("k") = "v";

    for (const std::string& name : {longName, std::string("k"), longName + "x", std::string("x")}) {
        CAPTURE(name);
        const std::size_t before = allocations::made();
        const ConfigSection* found = document.findSection(name);
        const std::string* value = section.findValue(name);
        CHECK(allocations::made() == before);
        CHECK((found != nullptr) == (name == longName));
        CHECK((value != nullptr) == (name == longName || name == "k"));
    }
}

}  // namespace
