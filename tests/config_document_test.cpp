// The document's own contract: exact lookups that create nothing, creation
// that keeps what it made, stable references, and clear().
#include "config/config_document.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

TEST(ConfigDocument, NewDocumentHasNoSectionNotEvenTheDefault)
{
    const ConfigDocument document;
    EXPECT_EQ(document.findSection(""), nullptr);
    EXPECT_EQ(document.findSection("Options"), nullptr);
}

TEST(ConfigDocument, LookupsCreateNothing)
{
    ConfigDocument document;
    ConfigSection& section = document.sectionFor("s");
    EXPECT_EQ(document.findSection("t"), nullptr);
    EXPECT_EQ(document.findSection("t"), nullptr);
    EXPECT_EQ(section.findValue("k"), nullptr);
    EXPECT_EQ(section.findValue("k"), nullptr);
}

TEST(ConfigDocument, SectionForCreatesOnceAndKeepsEntries)
{
    ConfigDocument document;
    ConfigSection& first = document.sectionFor("Options");
    first.valueFor("MariaMenuVoice") = "true";

    ConfigSection& again = document.sectionFor("Options");
    EXPECT_EQ(&again, &first);
    ASSERT_NE(again.findValue("MariaMenuVoice"), nullptr);
    EXPECT_EQ(*again.findValue("MariaMenuVoice"), "true");
    EXPECT_EQ(document.findSection("Options"), &first);
}

TEST(ConfigDocument, NamesAndKeysMatchExactly)
{
    ConfigDocument document;
    document.sectionFor("Options").valueFor("MariaMenuVoice") = "true";
    EXPECT_EQ(document.findSection("options"), nullptr);
    EXPECT_EQ(document.findSection("Options "), nullptr);
    EXPECT_EQ(document.findSection(std::string("Options\0", 8)), nullptr);
    const ConfigSection* section = document.findSection("Options");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->findValue("mariamenuvoice"), nullptr);
    EXPECT_EQ(section->findValue("MariaMenuVoice "), nullptr);
}

TEST(ConfigSection, ValueForCreatesEmptyThenKeepsUntilAssigned)
{
    ConfigDocument document;
    ConfigSection& section = document.sectionFor("");
    std::pmr::string& created = section.valueFor("");
    EXPECT_EQ(created, "");
    created = "first";

    std::pmr::string& existing = section.valueFor("");
    EXPECT_EQ(&existing, &created);
    EXPECT_EQ(existing, "first");
    existing = "second";
    EXPECT_EQ(*section.findValue(""), "second");
}

TEST(ConfigDocument, ReferencesSurviveGrowth)
{
    ConfigDocument document;
    ConfigSection& kept = document.sectionFor("kept");
    std::pmr::string& value = kept.valueFor("k");
    value = "v";
    for (int i = 0; i < 10000; ++i) {
        document.sectionFor("s" + std::to_string(i));
        kept.valueFor("k" + std::to_string(i)) = "x";
    }
    EXPECT_EQ(document.findSection("kept"), &kept);
    EXPECT_EQ(kept.findValue("k"), &value);
    EXPECT_EQ(value, "v");
}

TEST(ConfigDocument, ClearLeavesNewDocument)
{
    ConfigDocument document;
    document.sectionFor("").valueFor("k") = "v";
    document.sectionFor("Options").valueFor("MariaMenuVoice") = "true";
    document.clear();
    EXPECT_EQ(document.findSection(""), nullptr);
    EXPECT_EQ(document.findSection("Options"), nullptr);
}

static_assert(!std::is_copy_constructible_v<ConfigDocument> &&
                  !std::is_copy_assignable_v<ConfigDocument>,
              "a copy would share the sections' arena");
static_assert(std::is_nothrow_move_constructible_v<ConfigDocument> &&
                  std::is_nothrow_move_assignable_v<ConfigDocument>,
              "a document moves with its arena");

// Run under AddressSanitizer too: a move that freed or lost the arena the
// sections live in would show here as a use after free.
TEST(ConfigDocument, MovesTakeTheSectionsAlongAndLeaveAnEmptyDocument)
{
    // Longer than any small-string buffer, so the values' bytes are the arena's.
    const std::string longText(100, 'v');
    const std::string_view longValue = longText;
    ConfigDocument source;
    ConfigSection& options = source.sectionFor("Options");
    std::pmr::string& value = options.valueFor("MariaMenuVoice");
    value = longValue;

    ConfigDocument constructed(std::move(source));
    EXPECT_EQ(constructed.findSection("Options"), &options);
    EXPECT_EQ(options.findValue("MariaMenuVoice"), &value);
    EXPECT_EQ(value, longValue);
    // The moved-from state is the point here.
    // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(source.findSection("Options"), nullptr);
    source.clear();
    source.sectionFor("again").valueFor("k") = longValue;
    EXPECT_EQ(*source.findSection("again")->findValue("k"), longValue);
    // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)

    ConfigDocument assigned;
    loadInto(assigned, "[old]\nk=" + longText + "\n");
    assigned = std::move(constructed);  // frees the old content's arena
    EXPECT_EQ(assigned.findSection("old"), nullptr);
    EXPECT_EQ(assigned.findSection("Options"), &options);
    options.valueFor("added") = longValue;  // the moved arena keeps growing
    for (int i = 0; i < 1000; ++i) {
        assigned.sectionFor("s" + std::to_string(i)).valueFor("k") = longValue;
    }
    EXPECT_EQ(*assigned.findSection("Options")->findValue("added"), longValue);
    EXPECT_EQ(*assigned.findSection("s999")->findValue("k"), longValue);
    EXPECT_EQ(value, longValue);

    // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    constructed.clear();
    EXPECT_EQ(constructed.findSection(""), nullptr);
    loadInto(constructed, "k=v\n");
    EXPECT_EQ(*constructed.findSection("")->findValue("k"), "v");
    // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
}

TEST(ConfigDocument, LoadReplacesEarlierContent)
{
    ConfigDocument document;
    document.sectionFor("set by hand");
    loadInto(document, "[old]\nk=v\n");
    ASSERT_NE(document.findSection("old"), nullptr);
    EXPECT_EQ(document.findSection("set by hand"), nullptr);
    loadInto(document, "[new]\n");
    EXPECT_EQ(document.findSection("old"), nullptr);
    EXPECT_NE(document.findSection("new"), nullptr);
}

}  // namespace

namespace {

TEST(ConfigDocument, LoadReadsFromStartOfStream)
{
    const TempFolder folder;
    const std::string path = folder.path() + "/config.ini";
    writeFile(path, "[Options]\nMariaMenuVoice=true\n");
    std::FILE* stream = std::fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    char skipped[32];
    ASSERT_NE(std::fgets(skipped, sizeof skipped, stream), nullptr);

    ConfigDocument document;
    document.loadFrom(stream);
    std::fclose(stream);
    const ConfigSection* options = document.findSection("Options");
    ASSERT_NE(options, nullptr);
    EXPECT_NE(options->findValue("MariaMenuVoice"), nullptr);
    EXPECT_EQ(document.findSection("")->findValue("MariaMenuVoice"), nullptr);
}

}  // namespace
