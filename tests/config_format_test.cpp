// The configuration file format, case by case: bytes in, lookups out. Every
// case runs twice, with "\n" and with "\r\n" line endings, through a file
// opened in text mode as the module opens config.ini.
#include "support/platform_support.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace std::string_literals;

namespace {

// One lookup and what it must answer.
struct Probe {
    std::string section;
    std::string key;                   // unused when the section must be missing
    std::optional<std::string> value;  // none: the key must be missing
    bool sectionMissing = false;
};

// Expects this exact value, and so also expects the section to exist. The section "" is the
// default one, which takes entries that come before any header.
Probe has(std::string section, std::string key, std::string value)
{
    return {std::move(section), std::move(key), std::move(value)};
}

// Leaves the value empty, which the test reads as "the section exists but the key does not". A
// missing section fails this probe, so lacksKey("", "") for the empty file also demands a default
// section.
Probe lacksKey(std::string section, std::string key)
{
    return {std::move(section), std::move(key), std::nullopt};
}

// Sets the flag that ends the probe at the section lookup, so the empty key given here is not
// looked up.
Probe lacksSection(std::string section)
{
    return {std::move(section), "", std::nullopt, true};
}

struct FormatCase {
    // Becomes part of the test's name through caseName(), so it must be unique in the table and
    // hold only letters and digits.
    const char* name;
    std::string input;  // "\n" line endings
    std::vector<Probe> probes;
    // Where "\r\n" reaches the loader untranslated and so differs: the
    // probes that then replace `probes`.
    std::vector<Probe> untranslatedCrLfProbes = {};
};

// Together with "k=" this fills one chunk of 1023 bytes (2 + 1021). It stands above the table
// because objects at namespace scope in one file are initialized in order, and the table copies it
// while being built.
const std::string x1021(1021, 'x');

// The long inputs turn on a line being taken in chunks of at most 1023 bytes: "k=" and 1498 x's
// split after 1021 x's, and the other 477 become a bare key of their own. The lacks probes rule
// out the wrong reading, such as a key trimmed of its space. The NUL case needs the s suffix,
// since a plain literal would end the string at the NUL.
const std::vector<FormatCase> formatCases = {
    {"EmptyFile", "", {lacksKey("", ""), lacksSection("Options")}},
    {"EntryBeforeAnyHeader", "Key=Value\n", {has("", "Key", "Value"), lacksKey("", "key")}},
    {"OptionsSection",
     "[Options]\nMariaMenuVoice=true\n",
     {has("Options", "MariaMenuVoice", "true"), lacksKey("", "MariaMenuVoice")}},
    {"NothingIsTrimmedAroundEquals",
     "key = value\n",
     {has("", "key ", " value"), lacksKey("", "key")}},
    {"SplitsAtFirstEquals", "a=b=c\n", {has("", "a", "b=c"), lacksKey("", "a=b")}},
    {"EmptyKey", "=x\n", {has("", "", "x")}},
    {"EmptyAndBlankValues",
     "key=\nspace= \nbare\n",
     {has("", "key", ""), has("", "space", " "), has("", "bare", "")}},
    {"BareKeyEmptiesEarlierValue", "k=v\nk\n", {has("", "k", "")}},
    {"CommentEndsValue",
     "key=value;comment\nspaced=value ;comment\n",
     {has("", "key", "value"), has("", "spaced", "value ")}},
    {"EscapedSemicolonIsData", "key=a\\;b\n", {has("", "key", "a;b")}},
    {"EscapedEqualsDoesNotSplit", "a\\=b=c\n", {has("", "a=b", "c"), lacksKey("", "a")}},
    {"Escapes",
     "nl=line1\\nline2\ncr=a\\rb\nbs=a\\\\b\ntab=a\\tb\n",
     {has("", "nl", "line1\nline2"), has("", "cr", "a\rb"), has("", "bs", "a\\b"),
      has("", "tab", "atb")}},
    {"BackslashAtEndOfFile", "key=abc\\", {has("", "key", "abc\\")}},
    {"BackslashBeforeLineEnd",
     "key=abc\\\nnext=1\n",
     {has("", "key", "abc\n"), has("", "next", "1")},
     {has("", "key", "abc\r"), has("", "next", "1")}},
    {"EmptyHeaderSelectsDefaultSection", "[s]\n[]\nk=v\n", {has("", "k", "v"), lacksKey("s", "k")}},
    {"LastBracketClosesHeader", "[a]b]\nk=1\n", {has("a]b", "k", "1"), lacksSection("a")}},
    {"EscapedBracketDoesNotClose", "[a\\]b]\nk=1\n", {has("a]b", "k", "1")}},
    {"TextAfterHeaderIgnored",
     "[a] trailing text\nk=1\n",
     {has("a", "k", "1"), lacksSection("a] trailing text"), lacksKey("a", " trailing text")}},
    {"EntryAfterHeaderOnSameLineIgnored",
     "[a]=x\nk=1\n",
     {has("a", "k", "1"), lacksKey("a", ""), lacksKey("", ""), lacksKey("", "[a]")}},
    {"EqualsInsideHeader", "[a=b]\nk=1\n", {has("a=b", "k", "1"), lacksSection("a")}},
    {"UnclosedHeaderIsEntry", "[abc\n", {has("", "[abc", ""), lacksSection("abc")}},
    {"CommentBeforeCloseBracket",
     "[a;b]\n",
     {has("", "[a", ""), lacksSection("a"), lacksSection("a;b")}},
    {"EscapedOpenBracketIsEntry", "\\[a]\n", {has("", "[a]", ""), lacksSection("a")}},
    {"HeaderMustStartLine",
     " [a]\nk=1\n",
     {has("", " [a]", ""), has("", "k", "1"), lacksSection("a")}},
    {"SpacesInHeaderKept", "[ a ]\nk=1\n", {has(" a ", "k", "1"), lacksSection("a")}},
    {"LeadingSpaceInKeyKept", " k=v\n", {has("", " k", "v"), lacksKey("", "k")}},
    {"BlankLineIsEntry", "   \n", {has("", "   ", "")}},
    {"IndentedCommentIsEntry", " ;note\n", {has("", " ", ""), lacksKey("", " ;note")}},
    {"CommentAndEmptyLinesIgnored",
     "; c\n\n[s]\nk=v\n",
     {has("s", "k", "v"), lacksKey("", "; c"), lacksKey("", " c"), lacksKey("", "")}},
    {"LineStartingWithCarriageReturnIgnored", "\rk=v\n", {lacksKey("", "k"), lacksKey("", "\rk")}},
    {"RepeatedSectionMergesAndLastWins",
     "[s]\na=1\nb=1\n[t]\nx=1\n[s]\na=2\n",
     {has("s", "a", "2"), has("s", "b", "1"), has("t", "x", "1"), lacksKey("t", "a")}},
    {"HeaderNamesAreCaseSensitive",
     "[options]\nMariaMenuVoice=true\n",
     {has("options", "MariaMenuVoice", "true"), lacksSection("Options")}},
    {"KeysAreCaseSensitive", "Key=1\nkey=2\n", {has("", "Key", "1"), has("", "key", "2")}},
    {"HighBytesAreOrdinary", "k\xe9=\xff\x80\n", {has("", "k\xe9", "\xff\x80")}},
    {"NulEndsChunk", "k=ab\0cd\nn=1\n"s, {has("", "k", "ab"), has("", "n", "1")}},
    {"LineOf1500BytesIsTwoLines",
     "k=" + std::string(1498, 'x') + "\nn=1\n",
     {has("", "k", x1021), has("", std::string(477, 'x'), ""), has("", "n", "1")}},
    {"LongCommentLineContinuesAsLine",
     ";" + std::string(1022, 'c') + "tail=1\n",
     {has("", "tail", "1")}},
    {"LineOf1023BytesIsOneLine",
     "k=" + x1021 + "\nn=1\n",
     {has("", "k", x1021), has("", "n", "1"), lacksKey("", "")}},
    {"LineOf1024BytesSpillsOneByte", "k=" + x1021 + "v\n", {has("", "k", x1021), has("", "v", "")}},
    {"BackslashEndingChunkStaysBackslash",
     "k=" + std::string(1020, 'x') + "\\n\n",
     {has("", "k", std::string(1020, 'x') + "\\"), has("", "n", "")}},
    {"HeaderSplitByChunkIsEntry",
     "[" + std::string(1022, 's') + "]\n",
     {has("", "[" + std::string(1022, 's'), ""), has("", "]", "")}},
};

enum class LineEnding { Lf, CrLf };

// GoogleTest finds this by argument-dependent lookup when it describes a parameter; without it the
// struct would be printed as raw bytes.
void PrintTo(const FormatCase& formatCase, std::ostream* out)
{
    *out << formatCase.name;
}

void PrintTo(LineEnding ending, std::ostream* out)
{
    *out << (ending == LineEnding::Lf ? "LF" : "CRLF");
}

// Puts a '\r' before each '\n' and keeps the other bytes as they are, NULs and lone '\r' included:
// "k=v\n" becomes "k=v\r\n".
std::string withLineEnding(const std::string& input, LineEnding ending)
{
    if (ending == LineEnding::Lf) {
        return input;
    }
    std::string converted;
    for (const char byte : input) {
        if (byte == '\n') {
            converted += '\r';
        }
        converted += byte;
    }
    return converted;
}

class ConfigFormat : public testing::TestWithParam<std::tuple<FormatCase, LineEnding>> {};

TEST_P(ConfigFormat, LookupsAnswerAsWritten)
{
    const auto& [formatCase, ending] = GetParam();
    // True only where the added '\r' reaches the loader: LF input gains none, and a text mode that
    // translates removes it before parsing.
    const bool untranslated = ending == LineEnding::CrLf && !textModeTranslatesCrLf;
    // An empty replacement list means that the added '\r' changes no answer, since it ends the
    // line as '\n' does. After a backslash it is data instead, so "key=abc\" then yields "abc\r"
    // rather than "abc\n".
    const std::vector<Probe>& probes = untranslated && !formatCase.untranslatedCrLfProbes.empty()
                                           ? formatCase.untranslatedCrLfProbes
                                           : formatCase.probes;

    // The section and value pointers below belong to this document, so it has to outlive the loop.
    const ConfigDocument document = loadDocument(withLineEnding(formatCase.input, ending));
    for (const Probe& probe : probes) {
        SCOPED_TRACE("section [" + probe.section + "] key \"" + probe.key + "\"");
        const ConfigSection* section = document.findSection(probe.section);
        if (probe.sectionMissing) {
            EXPECT_EQ(section, nullptr);
            continue;
        }
        // ASSERT rather than EXPECT, because the pointer is dereferenced next; a failure leaves
        // the test with the remaining probes unchecked.
        ASSERT_NE(section, nullptr);
        const std::pmr::string* value = section->findValue(probe.key);
        if (!probe.value) {
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_NE(value, nullptr);
            // Compared through string_view because the pmr string and std::string are different
            // types with no == between them. The full length counts, so a trailing space or a NUL
            // makes a difference.
            EXPECT_EQ(std::string_view(*value), *probe.value);
        }
    }
}

// Yields names such as EmptyFile_CRLF. The suffix keeps the two runs of one case apart, as
// GoogleTest requires unique names within a suite.
std::string caseName(const testing::TestParamInfo<ConfigFormat::ParamType>& info)
{
    const LineEnding ending = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).name) + (ending == LineEnding::Lf ? "_LF" : "_CRLF");
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFormat,
                         testing::Combine(testing::ValuesIn(formatCases),
                                          testing::Values(LineEnding::Lf, LineEnding::CrLf)),
                         caseName);

}  // namespace
