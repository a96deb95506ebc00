// One named section of a configuration document: keys mapped to values.
#pragma once

#include "name_map.h"

#include <string>
#include <string_view>

class ConfigSection {
public:
    // The stored value for exactly this key (bytes and length), or null.
    // Creates nothing and allocates nothing.
    const std::string* findValue(std::string_view key) const;

    // The stored value for exactly this key, created empty when the key is
    // new. Assigning to the result replaces any earlier value. The reference
    // stays valid while further keys are added. Should memory run out, the
    // exception reaches the caller and the section keeps what it held.
    std::string& valueFor(std::string_view key);

private:
    NameMap<std::string> values_;
};
