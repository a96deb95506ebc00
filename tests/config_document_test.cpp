// The document's own contract: exact lookups that create nothing, creation
// that keeps what it made, stable references, and clear().
#include "config_document.h"
#include "support/mod_folder.h"
#include "support/temp_folder.h"

#include <doctest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

TEST_CASE("ConfigDocument: a new document has no section, not even the default")
{
    const ConfigDocument document;
    CHECK(document.findSection("") == nullptr);
    CHECK(document.findSection("Options") == nullptr);
}

TEST_CASE("ConfigDocument: lookups create nothing")
{
    ConfigDocument document;
    ConfigSection& section = document.sectionFor("s");
    // Asked twice on purpose: a lookup that inserted on a miss could still return null the first
    // time, but the second call would then find what the first one made. The key lookups below
    // repeat for the same reason.
    CHECK(document.findSection("t") == nullptr);
    CHECK(document.findSection("t") == nullptr);
    CHECK(section.findValue("k") == nullptr);
    CHECK(section.findValue("k") == nullptr);
}

TEST_CASE("ConfigDocument: sectionFor creates once and keeps the entries")
{
    ConfigDocument document;
    ConfigSection& first = document.sectionFor("Options");
    first.valueFor("MariaMenuVoice") = "true";

    ConfigSection& again = document.sectionFor("Options");
    // Compares addresses, not contents: an equal copy would pass the value check below, yet writes
    // through one reference would not show through the other.
    CHECK(&again == &first);
    REQUIRE(again.findValue("MariaMenuVoice") != nullptr);
    CHECK(*again.findValue("MariaMenuVoice") == "true");
    CHECK(document.findSection("Options") == &first);
}

TEST_CASE("ConfigDocument: names and keys match exactly")
{
    ConfigDocument document;
    document.sectionFor("Options").valueFor("MariaMenuVoice") = "true";
    CHECK(document.findSection("options") == nullptr);
    CHECK(document.findSection("Options ") == nullptr);
    // The explicit length keeps the NUL in the name: seven letters and the zero byte make 8.
    // Without it the string would end at the NUL, equal "Options" and be found.
    CHECK(document.findSection(std::string("Options\0", 8)) == nullptr);
    const ConfigSection* section = document.findSection("Options");
    // REQUIRE ends the test here on null, before the lookups below dereference the pointer.
    REQUIRE(section != nullptr);
    CHECK(section->findValue("mariamenuvoice") == nullptr);
    CHECK(section->findValue("MariaMenuVoice ") == nullptr);
}

TEST_CASE("ConfigSection: valueFor creates an empty value, then keeps it until assigned")
{
    ConfigDocument document;
    ConfigSection& section = document.sectionFor("");
    std::string& created = section.valueFor("");
    CHECK(created == "");
    // The returned reference is the stored value itself, so assigning through it is how a value
    // gets set.
    created = "first";

    std::string& existing = section.valueFor("");
    CHECK(&existing == &created);
    CHECK(existing == "first");
    existing = "second";
    CHECK(*section.findValue("") == "second");
}

TEST_CASE("ConfigDocument: references survive growth")
{
    ConfigDocument document;
    ConfigSection& kept = document.sectionFor("kept");
    std::string& value = kept.valueFor("k");
    value = "v";
    // Grows both levels at once: 10000 more sections in the document and 10000 more keys in the
    // section already held. Storage that relocated its elements while growing would leave `kept`
    // or `value` dangling. The new names run from "s0" and "k0", so none of them overwrites "kept"
    // or "k".
    for (int i = 0; i < 10000; ++i) {
        document.sectionFor("s" + std::to_string(i));
        kept.valueFor("k" + std::to_string(i)) = "x";
    }
    CHECK(document.findSection("kept") == &kept);
    CHECK(kept.findValue("k") == &value);
    CHECK(value == "v");
}

TEST_CASE("ConfigDocument: clear() leaves a new document")
{
    ConfigDocument document;
    document.sectionFor("").valueFor("k") = "v";
    document.sectionFor("Options").valueFor("MariaMenuVoice") = "true";
    document.clear();
    CHECK(document.findSection("") == nullptr);
    CHECK(document.findSection("Options") == nullptr);
}

// Run under AddressSanitizer too: a move that lost or freed what the
// sections hold would show here as a use after free.
TEST_CASE("ConfigDocument: moves take the sections along, and the source stays usable")
{
    // Longer than any small-string buffer, so the value's bytes are on the heap.
    const std::string longText(100, 'v');
    // Assigning from the view copies the 100 characters into each value; `longText` must outlive
    // the view.
    const std::string_view longValue = longText;
    ConfigDocument source;
    ConfigSection& options = source.sectionFor("Options");
    std::string& value = options.valueFor("MariaMenuVoice");
    value = longValue;

    // `options` and `value` were taken before the move and must still name the same objects after
    // it, so the sections have to change owner without being copied or relocated.
    ConfigDocument constructed(std::move(source));
    CHECK(constructed.findSection("Options") == &options);
    CHECK(options.findValue("MariaMenuVoice") == &value);
    CHECK(value == longValue);
    // Reusing the moved-from document after clear() is the point here.
    // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    source.clear();
    source.sectionFor("again").valueFor("k") = longValue;
    CHECK(*source.findSection("again")->findValue("k") == longValue);
    // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)

    ConfigDocument assigned;
    // Gives the target a section and a heap-held value of its own, so that the move assignment has
    // something to release.
    loadInto(assigned, "[old]\nk=" + longText + "\n");
    assigned = std::move(constructed);  // frees the old content
    CHECK(assigned.findSection("old") == nullptr);
    CHECK(assigned.findSection("Options") == &options);
    options.valueFor("added") = longValue;  // the moved sections keep growing
    for (int i = 0; i < 1000; ++i) {
        assigned.sectionFor("s" + std::to_string(i)).valueFor("k") = longValue;
    }
    CHECK(*assigned.findSection("Options")->findValue("added") == longValue);
    CHECK(*assigned.findSection("s999")->findValue("k") == longValue);
    // This reference dates from `source` and has now been through two moves and the growth of its
    // new owner.
    CHECK(value == longValue);

    // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    constructed.clear();
    CHECK(constructed.findSection("") == nullptr);
    loadInto(constructed, "k=v\n");
    CHECK(*constructed.findSection("")->findValue("k") == "v");
    // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
}

TEST_CASE("ConfigDocument: a load replaces earlier content")
{
    ConfigDocument document;
    document.sectionFor("set by hand");
    loadInto(document, "[old]\nk=v\n");
    CHECK(document.findSection("old") != nullptr);
    CHECK(document.findSection("set by hand") == nullptr);
    // A header with no keys under it is enough to create the section.
    loadInto(document, "[new]\n");
    CHECK(document.findSection("old") == nullptr);
    CHECK(document.findSection("new") != nullptr);
}

TEST_CASE("ConfigDocument: a load reads from the start of the stream")
{
    const TempFolder folder;
    const std::string path = folder.path() + "/config.ini";
    writeFile(path, "[Options]\nMariaMenuVoice=true\n");
    std::FILE* stream = std::fopen(path.c_str(), "r");
    REQUIRE(stream != nullptr);
    char skipped[32];
    // Consumes "[Options]" and its newline, 10 characters that fit the buffer, and leaves the
    // stream at the key's line. A load that went on from there would see the key without its
    // header.
    REQUIRE(std::fgets(skipped, sizeof skipped, stream) != nullptr);

    ConfigDocument document;
    document.loadFrom(stream);
    // Closed before the lookups, so the document has to hold its own copy of what it read.
    std::fclose(stream);
    const ConfigSection* options = document.findSection("Options");
    REQUIRE(options != nullptr);
    CHECK(options->findValue("MariaMenuVoice") != nullptr);
    CHECK(document.findSection("")->findValue("MariaMenuVoice") == nullptr);
}

}  // namespace
