// Measures ConfigDocument::loadFrom against references on the same files in
// the same run: a bare fgets loop that only reads the lines, inih's C API
// storing into a ConfigDocument, and inih's own C++ INIReader. Prints MB/s,
// the ratios, time per MB as one line grows, the peak memory of loading
// each input, and the bounds the reader is held to.
#include "bench_inputs.h"
#include "config_document.h"

#include <INIReader.h>
#include <benchmark/benchmark.h>
#include <ini.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

// inih's handler stores into a ConfigDocument, as loadFrom does, so that the
// two differ only in how they read the lines.
int storeInihEntry(void* user, const char* section, const char* name, const char* value)
{
    static_cast<ConfigDocument*>(user)->sectionFor(section).valueFor(name) = value;
    return 1;
}

std::FILE* openInput(const BenchInput& input)
{
    std::FILE* file = std::fopen(input.path.c_str(), "r");
    if (file == nullptr) {
        std::perror(input.path.c_str());
        std::exit(1);
    }
    return file;
}

void loadOurs(const BenchInput& input)
{
    std::FILE* file = openInput(input);
    ConfigDocument document;
    document.loadFrom(file);
    std::fclose(file);
    benchmark::DoNotOptimize(document.findSection(""));
}

void loadInih(const BenchInput& input)
{
    std::FILE* file = openInput(input);
    ConfigDocument document;
    ini_parse_file(file, &storeInihEntry, &document);
    std::fclose(file);
    benchmark::DoNotOptimize(document.findSection(""));
}

// How C++ users read a file with inih: its reader opens, parses and stores.
void loadIniReader(const BenchInput& input)
{
    const INIReader reader(input.path);
    benchmark::DoNotOptimize(reader.ParseError());
}

void readLines(const BenchInput& input)
{
    std::FILE* file = openInput(input);
    char line[1024];
    std::size_t lines = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        ++lines;
    }
    std::fclose(file);
    benchmark::DoNotOptimize(lines);
}

using Parser = void (*)(const BenchInput&);

struct NamedParser {
    const char* name;
    Parser load;
    bool inihOnly;  // run only where every line fits inih's line limit
};

const NamedParser parsers[] = {{"ours", &loadOurs, false},
                               {"fgets", &readLines, false},
                               {"inih", &loadInih, true},
                               {"INIReader", &loadIniReader, true}};

void measure(benchmark::State& state, Parser load, const BenchInput* input)
{
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
        load(*input);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->bytes));
}

// Keeps each benchmark's best time per iteration over its repetitions,
// keyed by input and parser: the machine may be shared, and the least
// disturbed run is the one to compare. Shows Google Benchmark's own lines
// only on a terminal: in a log, the summary tables are what to read.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(bool showRuns)
        : ConsoleReporter(showRuns ? OO_Defaults : OO_None), showRuns_(showRuns)
    {
    }

    std::map<std::string, std::map<std::string, double>> seconds;

    bool ReportContext(const Context& context) override
    {
        return !showRuns_ || ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        if (showRuns_) {
            ConsoleReporter::ReportRuns(runs);
        }
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            const std::size_t slash = name.find('/');
            const double time =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto& kept = seconds[name.substr(slash + 1)];
            const auto found = kept.emplace(name.substr(0, slash), time).first;
            found->second = std::min(found->second, time);
        }
    }

private:
    bool showRuns_;
};

// Peak resident memory of a child that loads `input`, or does nothing.
double peakMegabytes(const BenchInput* input)
{
    const pid_t child = fork();
    if (child == 0) {
        if (input != nullptr) {
            loadOurs(*input);
        }
        _exit(0);
    }
    int status = 0;
    rusage usage = {};
    wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double megabytesOf(const BenchInput& input)
{
    return static_cast<double>(input.bytes) / (1 << 20);
}

void printRatio(const std::map<std::string, double>& times, const char* numerator,
                const char* denominator)
{
    if (times.count(numerator) == 0 || times.count(denominator) == 0) {
        std::printf(" %11s", "-");
        return;
    }
    std::printf(" %10.2fx", times.at(numerator) / times.at(denominator));
}

// Time per MB on one long line may grow a little with its length, as a
// larger file falls out of the processor's caches (the bare fgets loop slows
// too), but not with the length itself.
constexpr double maxTimePerMegabyteGrowth = 1.5;

double timePerMegabyte(const SummaryReporter& reporter, const BenchInput& input)
{
    return reporter.seconds.at(input.name).at("ours") / megabytesOf(input);
}

void printSummary(const SummaryReporter& reporter, const std::vector<BenchInput>& inputs)
{
    std::printf("\nBest of the repetitions. Time ratios: ours/fgets is loadFrom's time over the "
                "bare fgets loop's;\ninih/ours and INIReader/ours are the peer's time over "
                "loadFrom's (above 1: ours is faster).\ninih is built with a %zu-byte line "
                "limit and cuts longer lines, so it is run only on inputs\nwhose lines fit "
                "(\"-\" elsewhere).\n\n",
                inihLineLimit);
    std::printf("%-26s %9s %9s %9s %9s %11s %11s %11s\n", "input", "ours", "fgets", "inih",
                "INIReader", "ours/fgets", "inih/ours", "INIRdr/ours");
    std::printf("%-26s %9s %9s %9s %9s\n", "", "MB/s", "MB/s", "MB/s", "MB/s");
    for (const BenchInput& input : inputs) {
        const auto found = reporter.seconds.find(input.name);
        if (found == reporter.seconds.end()) {
            continue;  // filtered out
        }
        const auto& times = found->second;
        std::printf("%-26s", input.name.c_str());
        for (const char* parser : {"ours", "fgets", "inih", "INIReader"}) {
            if (times.count(parser) == 0) {
                std::printf(" %9s", "-");
            } else {
                std::printf(" %9.1f", megabytesOf(input) / times.at(parser));
            }
        }
        printRatio(times, "ours", "fgets");
        printRatio(times, "inih", "ours");
        printRatio(times, "INIReader", "ours");
        std::printf("\n");
    }
    std::printf("\ntime per MB, one long line of one letter:");
    for (const BenchInput& input : inputs) {
        if (input.name.rfind(singleLinePrefix, 0) == 0 && reporter.seconds.count(input.name) != 0) {
            std::printf("  %s %.2f ms", input.name.substr(singleLinePrefix.size()).c_str(),
                        1000 * timePerMegabyte(reporter, input));
        }
    }
    std::printf("\n");
}

struct Peak {
    const BenchInput* input;
    double megabytes;
};

void printPeaks(const std::vector<Peak>& peaks, double idle)
{
    std::printf("\npeak memory of a process that loads the input once (an idle one: %.1f MB)\n",
                idle);
    std::printf("%-26s %9s %9s %11s %11s\n", "input", "file MB", "peak MB", "peak/file",
                "added/file");
    for (const Peak& peak : peaks) {
        const double file = megabytesOf(*peak.input);
        std::printf("%-26s %9.1f %9.1f %10.2fx %10.2fx\n", peak.input->name.c_str(), file,
                    peak.megabytes, peak.megabytes / file, (peak.megabytes - idle) / file);
    }
}

// One bound the reader is held to: what it measures, the value, "at least"
// or "at most" and the limit, and whether the value keeps it.
void printBound(const std::string& what, double value, const char* sense, double limit)
{
    const bool kept = std::string(sense) == "at least" ? value >= limit : value <= limit;
    std::printf("  %-56s %6.2fx  %s %.2fx: %s\n", what.c_str(), value, sense, limit,
                kept ? "kept" : "MISSED");
}

// The bounds, from the runs above (best of the repetitions) and the peaks.
void printBounds(const SummaryReporter& reporter, const std::vector<BenchInput>& inputs,
                 const std::vector<Peak>& peaks)
{
    std::printf("\nbounds\n");
    for (const BenchInput& input : inputs) {
        const auto found = reporter.seconds.find(input.name);
        if ((input.name == mixedInput || input.name == distinctSectionsInput) &&
            found != reporter.seconds.end() && found->second.count("INIReader") != 0) {
            printBound("INIReader / ours, " + input.name,
                       found->second.at("INIReader") / found->second.at("ours"), "at least", 2.5);
        }
    }
    for (const Peak& peak : peaks) {
        if (peak.input->name == mixedInput) {
            printBound("peak memory / file, " + peak.input->name,
                       peak.megabytes / megabytesOf(*peak.input), "at most", 3.0);
        }
    }
    const BenchInput* shortest = nullptr;
    const BenchInput* longest = nullptr;
    for (const BenchInput& input : inputs) {
        if (input.name.rfind(singleLinePrefix, 0) == 0 && reporter.seconds.count(input.name) != 0) {
            shortest = shortest == nullptr ? &input : shortest;
            longest = &input;
        }
    }
    if (shortest != longest) {
        printBound("time per MB, " + longest->name + " / " + shortest->name,
                   timePerMegabyte(reporter, *longest) / timePerMegabyte(reporter, *shortest),
                   "at most", maxTimePerMegabyteGrowth);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("menuvoice-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<BenchInput> inputs = writeBenchInputs(folder.string());
    // Before the benchmarks grow this process, which the children inherit.
    const double idle = peakMegabytes(nullptr);
    std::vector<Peak> peaks;
    peaks.reserve(inputs.size());
    for (const BenchInput& input : inputs) {
        peaks.push_back({&input, peakMegabytes(&input)});
    }

    for (const BenchInput& input : inputs) {
        for (const NamedParser& parser : parsers) {
            if (parser.inihOnly && !input.linesFitInih) {
                continue;
            }
            benchmark::RegisterBenchmark((std::string(parser.name) + "/" + input.name).c_str(),
                                         &measure, parser.load, &input)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter(isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, inputs);
    printPeaks(peaks, idle);
    printBounds(reporter, inputs, peaks);

    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
