// The document's own contract: creation that finds again what it made,
// exact lookups, clear(), and what a load replaces and where it reads from.
#include "config_document.h"
#include "support/mod_folder.h"
#include "support/temp_folder.h"

#include <doctest.h>

#include <cstdio>
#include <string>

namespace {

// Builds documents by hand with sectionFor and valueFor, or by loading text, and reads them back
// with findSection and findValue, which answer a null pointer for a name that is not there. The
// creating calls return references into the document, so the cases compare addresses to tell the
// same object from an equal copy. Each case makes its own document, so the cases can run in any
// order.
TEST_CASE("ConfigDocument: sectionFor creates once and keeps the entries")
{
    ConfigDocument document;
    ConfigSection& first = document.sectionFor("Options");
    first.valueFor("MariaMenuVoice") = "true";

    ConfigSection& again = document.sectionFor("Options");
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
    // The explicit length 8 keeps the NUL after the seven letters; a lookup that stopped at the
    // first NUL would find "Options" here.
    CHECK(document.findSection(std::string("Options\0", 8)) == nullptr);
    const ConfigSection* section = document.findSection("Options");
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
    created = "first";

    std::string& existing = section.valueFor("");
    CHECK(&existing == &created);
    CHECK(existing == "first");
    existing = "second";
    CHECK(*section.findValue("") == "second");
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

TEST_CASE("ConfigDocument: a load replaces earlier content")
{
    ConfigDocument document;
    document.sectionFor("set by hand");
    // The hand-made section must go at the first load and [old] at the second, so neither kind of
    // earlier content survives a load.
    loadInto(document, "[old]\nk=v\n");
    CHECK(document.findSection("old") != nullptr);
    CHECK(document.findSection("set by hand") == nullptr);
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
    // The first line is 10 bytes, so this one read takes the whole header and leaves the stream at
    // the entry. A load that went on from there would put MariaMenuVoice in the "" section, which
    // the last check rules out.
    REQUIRE(std::fgets(skipped, sizeof skipped, stream) != nullptr);

    ConfigDocument document;
    document.loadFrom(stream);
    std::fclose(stream);
    const ConfigSection* options = document.findSection("Options");
    REQUIRE(options != nullptr);
    CHECK(options->findValue("MariaMenuVoice") != nullptr);
    CHECK(document.findSection("")->findValue("MariaMenuVoice") == nullptr);
}

}  // namespace
