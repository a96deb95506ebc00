// Generated configuration files for the loader benchmark.
#include "bench_inputs.h"

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

constexpr std::size_t megabyte = 1 << 20;

// Writes lines from `nextLine` until the file holds at least `target` bytes
// or `nextLine` returns false.
BenchInput writeInput(const std::string& folder, const std::string& name, std::size_t target,
                      const std::function<bool(std::size_t, std::string&)>& nextLine)
{
    const std::string path = folder + "/" + name + ".ini";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    std::size_t written = 0;
    std::string line;
    for (std::size_t index = 0; written < target; ++index) {
        line.clear();
        if (!nextLine(index, line)) {
            break;
        }
        written += std::fwrite(line.data(), 1, line.size(), file);
    }
    std::fclose(file);
    return {name, path, written};
}

BenchInput singleLine(const std::string& folder, std::size_t megabytes)
{
    const std::string block(megabyte, 'v');
    return writeInput(folder, "single_line_" + std::to_string(megabytes) + "mb",
                      megabytes * megabyte + 3, [&](std::size_t index, std::string& line) {
                          line = index == 0 ? "k=" : index <= megabytes ? block : "\n";
                          return index <= megabytes + 1;
                      });
}

}  // namespace

std::vector<BenchInput> writeBenchInputs(const std::string& folder)
{
    std::vector<BenchInput> inputs;
    inputs.push_back(writeInput(folder, "sections_keys_comments_20mb", 20 * megabyte,
                                [](std::size_t index, std::string& line) {
                                    const std::size_t key = index % 24;
                                    if (key == 0) {
                                        line = "\n; section " + std::to_string(index / 24) +
                                               "\n[Section " + std::to_string(index / 24) + "]\n";
                                    } else if (key % 6 == 0) {
                                        line = "; a comment line about the next keys\n";
                                    } else {
                                        line = "Key" + std::to_string(key) + "=value " +
                                               std::to_string(index) + " of this key ; note\n";
                                    }
                                    return true;
                                }));
    inputs.push_back(writeInput(
        folder, "distinct_sections_100k", SIZE_MAX, [](std::size_t index, std::string& line) {
            line = "[section" + std::to_string(index) + "]\nkey=" + std::to_string(index) + "\n";
            return index < 100000;
        }));
    inputs.push_back(writeInput(
        folder, "long_lines_3000b", 20 * megabyte, [](std::size_t index, std::string& line) {
            line = "k" + std::to_string(index % 1000) + "=";
            line.append(2997 - line.size(), static_cast<char>('a' + index % 26));
            line += "\n";
            return true;
        }));
    for (const std::size_t megabytes : {2, 20, 200}) {
        inputs.push_back(singleLine(folder, megabytes));
    }
    return inputs;
}
