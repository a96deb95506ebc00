// The config reader and Init when memory runs out. A realistic config.ini is
// read as Init reads it, with one allocation made to fail, at every
// allocation of the load in turn: the failure must reach the caller, every
// entry stored before it must hold its right value, the document must clear
// and reload, and nothing may leak. Init, failing the same way, must
// register none of the six redirections, leak nothing and return.
#include "config_file.h"
#include "module_api.h"
#include "support/allocation_counter.h"
#include "support/mod_folder.h"

#include <doctest.h>

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// One line of the input: a header, an entry or neither (a comment, an
// empty line).
struct Line {
    std::string text;  // without its "\n"
    bool header = false;
    std::string name = {};   // a header's section, an entry's key
    std::string value = {};  // an entry's value, which names its line
};

using Model = std::map<std::string, std::map<std::string, std::string>>;

Line entry(std::size_t number, const std::string& key, bool longValue)
{
    const std::string value =
        "line " + std::to_string(number) + (longValue ? std::string(950, 'v') : "");
    return {key + "=" + value, false, key, value};
}

// About 90 lines with all that a big hand-written config.ini has: entries
// before any header, sections that come back, keys that repeat (the last
// one wins), comments and empty lines, names longer than a short-string
// buffer, and every eighth value about 1 KB long (its line still one chunk
// of at most 1,023 bytes).
std::vector<Line> realisticLines()
{
    std::vector<Line> lines = {{"; made for the allocation failure test"}};
    for (int i = 0; i < 3; ++i) {
        lines.push_back(entry(lines.size(), "before any header " + std::to_string(i), false));
    }
    for (int block = 0; block < 6; ++block) {
        // Sections 0 to 3, then 0 under a short name and 1 again.
        const std::string section =
            "Section " + std::to_string(block % 4) + (block % 3 == 0 ? " with a long name" : "");
        lines.push_back({"[" + section + "]", true, section});
        for (int i = 0; i < 12; ++i) {
            const std::string key =
                (i % 5 == 0 ? "a key longer than sixteen bytes " : "key ") + std::to_string(i % 8);
            lines.push_back(entry(lines.size(), key, lines.size() % 8 == 0));
        }
        lines.push_back({""});
    }
    return lines;
}

std::string fileOf(const std::vector<Line>& lines)
{
    std::string bytes;
    for (const Line& line : lines) {
        bytes += line.text + "\n";
    }
    return bytes;
}

// What the document must hold after the first `count` lines.
Model modelOf(const std::vector<Line>& lines, std::size_t count)
{
    Model model;
    std::map<std::string, std::string>* current = &model[""];
    for (std::size_t i = 0; i < count; ++i) {
        if (lines[i].header) {
            current = &model[lines[i].name];
        } else if (!lines[i].name.empty()) {
            (*current)[lines[i].name] = lines[i].value;
        }
    }
    return model;
}

// The line that made `section`, or that stored `value`.
std::size_t lineOfSection(const std::vector<Line>& lines, const std::string& section)
{
    std::size_t number = 0;
    while (!(lines[number].header && lines[number].name == section)) {
        ++number;
    }
    return number;
}

std::size_t lineOfValue(const std::string& value)
{
    return std::stoul(value.substr(5));  // "line N..."
}

// A difference found: "[section] key: what".
std::string finding(const std::string& section, const std::string& key, const std::string& what)
{
    std::string text = "[";
    text += section;
    text += "] ";
    text += key;
    text += ": ";
    text += what;
    return text;
}

// "" when `document` holds exactly what the first lines of the file store,
// up to the last line whose effect it shows, and at most one more key with
// an empty value (the line whose storing failed); otherwise the difference.
std::string compareWithReadPart(const ConfigDocument& document, const std::vector<Line>& lines,
                                const Model& all)
{
    if (document.findSection("") == nullptr) {
        // The failure came before the default section was made.
        for (const auto& [section, values] : all) {
            if (document.findSection(section) != nullptr) {
                return finding(section, "", "present without the default section");
            }
        }
        return "";
    }
    std::size_t last = 0;  // the last line whose effect shows
    for (const auto& [section, values] : all) {
        const ConfigSection* found = document.findSection(section);
        if (found == nullptr) {
            continue;
        }
        if (!section.empty()) {
            last = std::max(last, lineOfSection(lines, section));
        }
        for (const auto& entry : values) {
            const std::string* value = found->findValue(entry.first);
            if (value != nullptr && !value->empty()) {
                last = std::max(last, lineOfValue(*value));
            }
        }
    }
    const Model expected = modelOf(lines, last + 1);
    int emptyValues = 0;
    for (const auto& [section, values] : all) {
        const ConfigSection* found = document.findSection(section);
        const auto wanted = expected.find(section);
        if ((found != nullptr) != (wanted != expected.end())) {
            return finding(section, "", found ? "present too early" : "missing");
        }
        if (found == nullptr) {
            continue;
        }
        for (const auto& entry : values) {
            const std::string* value = found->findValue(entry.first);
            const auto stored = wanted->second.find(entry.first);
            if (stored != wanted->second.end()) {
                if (value == nullptr || *value != stored->second) {
                    return finding(section, entry.first, "lost or wrong");
                }
            } else if (value != nullptr && (!value->empty() || ++emptyValues > 1)) {
                return finding(section, entry.first, "present too early");
            }
        }
    }
    return "";
}

// "" when `document` holds exactly `model`.
std::string compareWithAll(const ConfigDocument& document, const Model& model)
{
    for (const auto& [section, values] : model) {
        const ConfigSection* found = document.findSection(section);
        if (found == nullptr) {
            return finding(section, "", "missing");
        }
        for (const auto& [key, value] : values) {
            const std::string* stored = found->findValue(key);
            if (stored == nullptr || *stored != value) {
                return finding(section, key, "lost or wrong");
            }
        }
    }
    return "";
}

// Runs `attempt` once for each allocation it makes, that allocation failing:
// the first, then the second, and so on, until a run makes no more
// allocations than the number of the one set to fail (so none failed). After
// each run `check(failed)` tests what came of it, and returns false on a
// fault, which ends the loop: one is enough. Returns how many allocations
// were made to fail.
template <typename Attempt, typename Check>
std::size_t failEachAllocationInTurn(Attempt attempt, Check check)
{
    for (std::size_t point = 0;; ++point) {
        INFO("allocation " << point << " fails");
        const std::size_t madeBefore = allocations::made();
        allocations::failAfter(point);
        attempt();
        allocations::stopFailing();
        const bool failed = allocations::made() - madeBefore > point;
        if (!check(failed) || !failed) {
            return point;
        }
    }
}

TEST_CASE_FIXTURE(ModFolder, "AllocationFailure: each failing allocation of a load is survived")
{
    const std::vector<Line> lines = realisticLines();
    writeConfig(fileOf(lines));
    const Model all = modelOf(lines, lines.size());

    std::size_t allocationsOfALoad = 0;
    {
        ConfigDocument document;
        const std::size_t before = allocations::made();
        loadConfigFile(modFolder.c_str(), document);
        allocationsOfALoad = allocations::made() - before;
    }

    // Each run's document, counted from before it is made (which allocates
    // nothing) to after it is gone.
    std::optional<ConfigDocument> document;
    std::size_t liveBefore = 0;
    bool threw = false;
    const std::size_t failures = failEachAllocationInTurn(
        [&] {
            liveBefore = allocations::liveBlocks();
            document.emplace();
            threw = false;
            try {
                loadConfigFile(modFolder.c_str(), *document);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        },
        [&](bool failed) {
            CHECK(threw == failed);  // no failure swallowed
            bool sound = threw == failed;
            {
                const std::string afterFailure = threw ? compareWithReadPart(*document, lines, all)
                                                       : compareWithAll(*document, all);
                CHECK_MESSAGE(afterFailure.empty(), afterFailure);
                document->clear();
                std::string afterReload = "clear() kept the default section";
                if (document->findSection("") == nullptr) {
                    loadConfigFile(modFolder.c_str(), *document);
                    afterReload = compareWithAll(*document, all);
                }
                CHECK_MESSAGE(afterReload.empty(), afterReload);
                sound = sound && afterFailure.empty() && afterReload.empty();
            }
            document.reset();
            const std::size_t leakedBlocks = allocations::liveBlocks() - liveBefore;
            CHECK(leakedBlocks == 0);
            return sound && leakedBlocks == 0;
        });
    // Every allocation of the load has failed once, and then the load
    // succeeded.
    CHECK(failures == allocationsOfALoad);
    CHECK(allocationsOfALoad > 50);  // a section or key that allocates, or a long value
}

// The calls that countRedirect has seen. The service has no context
// pointer: what it needs lives at file scope.
std::size_t& redirectCalls()
{
    static std::size_t calls = 0;
    return calls;
}

// A loader service that allocates nothing, so that only Init's own
// allocations are made to fail.
void MENUVOICE_CDECL countRedirect(const char* /*gameFile*/, const char* /*replacementFile*/)
{
    ++redirectCalls();
}

TEST_CASE_FIXTURE(ModFolder, "AllocationFailure: Init registers all six or none, and leaks nothing")
{
    // The option first, so that a failure after it is read must still
    // register nothing; the folder's name is too long for a short string,
    // so each of the six paths allocates.
    std::string config = optionOn;
    for (int i = 0; i < 40; ++i) {
        config += "key " + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    }
    writeConfig(config);
    LoaderServices services = {};
    services.redirectGameFile = &countRedirect;

    std::size_t liveBefore = 0;
    const std::size_t failures = failEachAllocationInTurn(
        [&] {
            redirectCalls() = 0;
            liveBefore = allocations::liveBlocks();
            Init(modFolder.c_str(), services);
        },
        [&](bool failed) {
            // All six past Init's last allocation, none before.
            const std::size_t registered = failed ? 0 : 6;
            CHECK(redirectCalls() == registered);
            CHECK(allocations::liveBlocks() == liveBefore);
            return redirectCalls() == registered && allocations::liveBlocks() == liveBefore;
        });
    // Every allocation failed once: those of the load and the six paths.
    CHECK(failures > 40 + 6);
}

}  // namespace
