// Fuzzes the config reader and the option decision with arbitrary
// bytes. Beyond not crashing, every load must agree with a slow, obvious
// re-reading of the same bytes, must not depend on what the document held
// before, and must always leave the default section.
#include "config_document.h"
#include "menu_voice.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

using Model = std::map<std::string, std::map<std::string, std::string>>;

// The format read the slow way: the stream split as fgets splits it, each
// chunk cut at its first NUL, then every byte taken one at a time.
Model readSlowly(const std::string& bytes)
{
    Model model;
    std::map<std::string, std::string>* current = &model[""];
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && end - start < 1023 && bytes[end++] != '\n') {
        }
        std::string chunk = bytes.substr(start, end - start);
        start = end;
        const std::size_t nul = chunk.find('\0');
        if (nul != std::string::npos) {
            chunk.resize(nul);
        }

        std::string text;
        std::size_t split = std::string::npos;
        std::size_t close = std::string::npos;
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const char byte = chunk[i];
            if (byte == '\n' || byte == '\r' || byte == ';') {
                break;
            }
            if (byte == '\\' && i + 1 < chunk.size()) {
                const char next = chunk[++i];
                text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
                continue;
            }
            if (byte == '=' && split == std::string::npos) {
                split = text.size();
            }
            if (byte == ']') {
                close = text.size();
            }
            text += byte;
        }

        if (!chunk.empty() && chunk[0] == '[' && close != std::string::npos) {
            current = &model[text.substr(1, close - 1)];
        } else if (text.empty()) {
        } else if (split != std::string::npos) {
            (*current)[text.substr(0, split)] = text.substr(split + 1);
        } else {
            (*current)[text] = "";
        }
    }
    return model;
}

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

void load(ConfigDocument& document, const std::string& bytes)
{
    // A C stream over the bytes, read as config.ini is read.
    std::FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    require(stream != nullptr, "fmemopen");
    document.loadFrom(stream);
    std::fclose(stream);
}

bool foldedTrue(const std::string& value)
{
    std::string folded = value.substr(0, value.find('\0'));
    for (char& byte : folded) {
        byte = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    }
    return folded == "true";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Model model = readSlowly(bytes);

    ConfigDocument fresh;
    load(fresh, bytes);
    ConfigDocument reused;
    reused.sectionFor("Options").valueFor("MariaMenuVoice") = "true";
    reused.sectionFor("").valueFor("stale") = "x";
    load(reused, bytes);

    require(fresh.findSection("") != nullptr, "the default section exists");
    // Names to look up: everything the model holds, and some it may not.
    std::set<std::string> names = {"", "Options", "MariaMenuVoice", "stale", "options"};
    for (const auto& [section, values] : model) {
        names.insert(section);
        for (const auto& entry : values) {
            names.insert(entry.first);
        }
    }
    for (const ConfigDocument* document : {&fresh, &reused}) {
        for (const std::string& name : names) {
            const auto modelSection = model.find(name);
            const ConfigSection* section = document->findSection(name);
            require((section != nullptr) == (modelSection != model.end()), "same sections");
            if (section == nullptr) {
                continue;
            }
            // Every key the model has, with its value; a few it lacks.
            for (const auto& [key, modelValue] : modelSection->second) {
                const std::string* value = section->findValue(key);
                require(value != nullptr && *value == modelValue, "same values");
            }
            std::size_t probes = 0;
            for (auto other = names.begin(); other != names.end() && probes < 16; ++other) {
                if (modelSection->second.count(*other) == 0) {
                    require(section->findValue(*other) == nullptr, "no extra keys");
                    ++probes;
                }
            }
        }
    }

    const auto options = model.find("Options");
    const bool expectOn = options != model.end() && options->second.count("MariaMenuVoice") != 0 &&
                          foldedTrue(options->second.at("MariaMenuVoice"));
    require(isMenuVoiceEnabled(fresh) == expectOn, "the option decided as the model decides");
    require(isMenuVoiceEnabled(reused) == expectOn, "the option ignores earlier content");
    return 0;
}
