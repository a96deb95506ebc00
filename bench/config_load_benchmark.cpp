// Measures ConfigDocument::loadFrom against two references on the same
// files in the same run: inih storing into a ConfigDocument, and a bare fgets
// loop that only reads the lines. Prints MB/s, the ratios, time per MB as
// the input grows, and the peak memory of loading the 200 MB line.
#include "bench_inputs.h"
#include "config/config_document.h"

#include <benchmark/benchmark.h>
#include <ini.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

// inih's handler stores into a ConfigDocument: the same maps, so that the
// comparison is of the parsing and the data flow around it.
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

const std::map<std::string, Parser> parsers = {
    {"ours", &loadOurs}, {"inih", &loadInih}, {"fgets", &readLines}};

void measure(benchmark::State& state, Parser load, const BenchInput* input)
{
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
        load(*input);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->bytes));
}

// Collects each run's time per iteration, keyed by input and parser.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<std::string, double>> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const std::size_t slash = name.find('/');
            seconds[name.substr(slash + 1)][name.substr(0, slash)] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
};

// Peak resident memory of a child that only loads `input`.
double peakMegabytesLoading(const BenchInput& input)
{
    const pid_t child = fork();
    if (child == 0) {
        loadOurs(input);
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

void printSummary(const SummaryReporter& reporter, const std::vector<BenchInput>& inputs)
{
    std::printf("\n%-30s %10s %10s %10s %14s %14s\n", "input", "ours MB/s", "inih MB/s",
                "fgets MB/s", "ours/inih", "ours/fgets");
    std::printf("%-30s %10s %10s %10s %14s %14s\n", "", "", "", "", "(throughput)", "(time)");
    for (const BenchInput& input : inputs) {
        const auto found = reporter.seconds.find(input.name);
        if (found == reporter.seconds.end() || found->second.size() != parsers.size()) {
            continue;  // filtered out
        }
        const auto& times = found->second;
        const double megabytes = megabytesOf(input);
        std::printf("%-30s %10.1f %10.1f %10.1f %13.2fx %13.2fx\n", input.name.c_str(),
                    megabytes / times.at("ours"), megabytes / times.at("inih"),
                    megabytes / times.at("fgets"), times.at("inih") / times.at("ours"),
                    times.at("ours") / times.at("fgets"));
    }
    std::printf("\ntime per MB, one long line:");
    for (const BenchInput& input : inputs) {
        if (input.name.rfind("single_line_", 0) == 0 && reporter.seconds.count(input.name) != 0) {
            std::printf("  %s %.2f ms", input.name.c_str() + 12,
                        1000 * reporter.seconds.at(input.name).at("ours") / megabytesOf(input));
        }
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("menuvoice-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<BenchInput> inputs = writeBenchInputs(folder.string());
    // Before the benchmarks grow this process, which the child inherits.
    const double peak = peakMegabytesLoading(inputs.back());

    for (const BenchInput& input : inputs) {
        for (const auto& [parser, load] : parsers) {
            benchmark::RegisterBenchmark((parser + "/" + input.name).c_str(), &measure, load,
                                         &input)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, inputs);
    std::printf("peak memory loading the %s input: %.1f MB\n", inputs.back().name.c_str(), peak);

    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
