// Generated configuration files for the loader benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct BenchInput {
    std::string name;
    std::string path;
    std::size_t bytes;
};

// Writes the benchmark's inputs into `folder`, streaming, so that making
// them takes little memory: many sections, keys and comments (20 MB);
// 100,000 distinct sections; lines of 3,000 bytes; and one line of 2, 20
// and 200 MB.
std::vector<BenchInput> writeBenchInputs(const std::string& folder);
