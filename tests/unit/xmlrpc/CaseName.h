#pragma once

#include <string>

// A GoogleTest parameter name made of a case's description: every character
// that is not a letter or a digit becomes an underscore.
inline std::string caseName(const char* description)
{
    std::string name(description);
    for (char& c : name) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric)
            c = '_';
    }
    return name;
}
