// How modhost answers a game's file open from the registered redirections.
#include "redirections.h"

#include <algorithm>

namespace {

char normalisedPathByte(char byte)
{
    if (byte == '/') {
        return '\\';
    }
    // 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'. Bytes beyond ASCII pass unchanged, whatever the
    // locale.
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

bool sameGamePath(const std::string& left, const std::string& right)
{
    // Sizes come first because std::equal takes no end for `right` and would read past a shorter
    // one.
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return normalisedPathByte(a) == normalisedPathByte(b);
           });
}

}  // namespace

std::string resolveGamePath(const RedirectionList& redirections, const std::string& gamePath)
{
    // New pairs are appended, so searching from the back meets the newest first: after A to X,
    // then A to Y, A gives Y.
    const auto newest = std::find_if(redirections.rbegin(), redirections.rend(),
                                     [&](const Redirection& redirection) {
                                         return sameGamePath(redirection.gameFile, gamePath);
                                     });
    return newest == redirections.rend() ? gamePath : newest->replacementFile;
}
