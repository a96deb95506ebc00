// The configuration file format, case by case: bytes in, lookups out. Every
// case runs twice, with "\n" and with "\r\n" line endings, written as a mod
// folder's config.ini and read by the module's own loadConfigFile, as Init
// reads it.
#include "support/mod_folder.h"
#include "support/platform_support.h"

#include <doctest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

// One lookup and what it must answer.
struct Probe {
    std::string section;
    std::string key;                   // unused when the section must be missing
    std::optional<std::string> value;  // none: the key must be missing
    // When set, checkProbes asserts only that the section is absent and ignores the key and the
    // value.
    bool sectionMissing = false;
};

// The value must match exactly. An empty string still asks for a key that is present, since only
// nullopt stands for a missing one.
Probe has(std::string section, std::string key, std::string value)
{
    return {std::move(section), std::move(key), std::move(value)};
}

// checkProbes requires the section to exist before it looks for the key, so lacksKey("", "") on
// the empty file also proves that a load makes the "" section.
Probe lacksKey(std::string section, std::string key)
{
    return {std::move(section), std::move(key), std::nullopt};
}

// The last initializer sets sectionMissing; without it the probe would demand that the section
// exist.
Probe lacksSection(std::string section)
{
    return {std::move(section), "", std::nullopt, true};
}

// One row of the table, run once for each line ending. A probe list names only the lookups that
// matter to the row, so entries that it does not mention go unchecked.
struct FormatCase {
    const char* name;
    std::string input;  // "\n" line endings
    std::vector<Probe> probes;
    // Where "\r\n" reaches the reader untranslated and so differs: the
    // probes that then replace `probes`.
    std::vector<Probe> untranslatedCrLfProbes = {};
};

// With the two bytes of "k=" this fills one chunk of 1,023 bytes exactly, so the rows below can
// place a byte just before or just after the boundary.
const std::string x1021(1021, 'x');
// Longer than any run of ordinary bytes that a scan might treat apart.
const std::string long40(40, 'a');

// The reader takes a long line in chunks of at most 1,023 bytes and parses each as a line of its
// own. In LineOf1500BytesIsTwoChunks the first chunk is "k=" and 1,021 x's; the 477 x's left over
// hold no "=", so they become a key with an empty value. A header or an escape cut by the boundary
// loses its meaning in the same way. Only BackslashBeforeLineEnd needs separate probes for an
// untranslated "\r\n": there the backslash takes the "\r" as data, and the "\n" still ends the
// line.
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
    {"BackslashBeforeNulStaysBackslash",
     "k=ab\\\0cd\nn=1\n"s,
     {has("", "k", "ab\\"), has("", "n", "1")}},
    {"LineOf1500BytesIsTwoChunks",
     "k=" + std::string(1498, 'x') + "\nn=1\n",
     {has("", "k", x1021), has("", std::string(477, 'x'), ""), has("", "n", "1")}},
    {"LongCommentEndsWithItsChunk",
     ";" + std::string(1022, 'c') + "tail=1\n",
     {has("", "tail", "1")}},
    {"LineOf1023BytesIsOneChunk",
     "k=" + x1021 + "\nn=1\n",
     {has("", "k", x1021), has("", "n", "1"), lacksKey("", "")}},
    {"LineOf1024BytesSpillsOneByte", "k=" + x1021 + "v\n", {has("", "k", x1021), has("", "v", "")}},
    {"BackslashEndingChunkStaysBackslash",
     "k=" + std::string(1020, 'x') + "\\n\n",
     {has("", "k", std::string(1020, 'x') + "\\"), has("", "n", "")}},
    {"LongKeyBeforeEquals", long40 + "=v\n", {has("", long40, "v")}},
    {"LongValueBeforeComment", "k=" + long40 + ";c\n", {has("", "k", long40)}},
    {"LongValueBeforeEquals",
     "k=" + long40 + "=" + long40 + "\n",
     {has("", "k", long40 + "=" + long40)}},
    {"LongSectionBeforeBracket", "[" + long40 + "]\nk=1\n", {has(long40, "k", "1")}},
    {"LongSectionBeforeTwoBrackets",
     "[" + long40 + "]" + long40 + "]\nk=1\n",
     {has(long40 + "]" + long40, "k", "1")}},
    {"LongKeyBeforeBackslash", long40 + "\\=x=v\n", {has("", long40 + "=x", "v")}},
    {"LongValueBeforeBackslash",
     "k=" + long40 + "\\;" + long40 + "\\n\n",
     {has("", "k", long40 + ";" + long40 + "\n")}},
    {"HeaderSplitByChunkIsEntry",
     "[" + std::string(1022, 's') + "]\n",
     {has("", "[" + std::string(1022, 's'), ""), has("", "]", "")}},
};

enum class LineEnding { Lf, CrLf };

// Puts a "\r" before each newline byte and changes nothing else. The two characters of an escape
// such as "\\n" in a row are a backslash and a letter, so they pass through, and a "\r" already in
// the input stays where it is.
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

// Checks the probes in order against one loaded document. The INFO text names the probe in a
// failure message, which matters because every row fails on the same few lines of code.
void checkProbes(const ConfigDocument& document, const std::vector<Probe>& probes)
{
    for (const Probe& probe : probes) {
        INFO("section [" << probe.section << "] key \"" << probe.key << "\"");
        const ConfigSection* section = document.findSection(probe.section);
        if (probe.sectionMissing) {
            CHECK(section == nullptr);
            continue;
        }
        // REQUIRE ends the test case on failure, so the pointer is never dereferenced when null;
        // the same holds for the value below.
        REQUIRE(section != nullptr);
        const std::string* value = section->findValue(probe.key);
        if (!probe.value) {
            CHECK(value == nullptr);
        } else {
            REQUIRE(value != nullptr);
            CHECK(*value == *probe.value);
        }
    }
}

TEST_CASE("ConfigFormat: lookups answer as written, with LF and with CR LF line endings")
{
    for (const FormatCase& formatCase : formatCases) {
        for (const LineEnding ending : {LineEnding::Lf, LineEnding::CrLf}) {
            const std::string name =
                std::string(formatCase.name) + (ending == LineEnding::Lf ? "_LF" : "_CRLF");
            // All these subcases share one source line, so doctest tells them apart by name. Two
            // rows with the same name would be taken for one, and the suffix keeps the two endings
            // of a row apart.
            SUBCASE(name.c_str())
            {
                // Windows' text mode turns "\r\n" into "\n" before the reader sees it, so there
                // the CR LF run must answer just like the LF run.
                const bool untranslated = ending == LineEnding::CrLf && !windowsTextMode;
                // An empty second list means that the "\r" makes no difference, and the ordinary
                // probes are used.
                const bool differs = untranslated && !formatCase.untranslatedCrLfProbes.empty();
                ConfigDocument document;
                loadInto(document, withLineEnding(formatCase.input, ending));
                checkProbes(document,
                            differs ? formatCase.untranslatedCrLfProbes : formatCase.probes);
            }
        }
    }
}

}  // namespace
