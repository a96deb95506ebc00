// The file redirections a module has registered with modhost.
#pragma once

#include <string>
#include <vector>

struct Redirection {
    std::string gameFile;
    std::string replacementFile;
};

// Registered pairs, oldest first.
using RedirectionList = std::vector<Redirection>;

// What the game gets when it opens `gamePath`: the replacement of the newest
// redirection whose game file matches it, or `gamePath` itself. Game paths
// match ignoring ASCII letter case, with "/" and "\" the same separator.
std::string resolveGamePath(const RedirectionList& redirections, const std::string& gamePath);
