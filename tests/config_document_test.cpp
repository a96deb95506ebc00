// The document's own contract: exact lookups that create nothing, creation
// that keeps what it made, stable references, and clear().
#include "config/config_document.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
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
