// The plug-in's console lines as the tests expect them: the formats of
// src/messages.h with their values filled in.
#pragma once

#include <cstdio>
#include <string>

#include "messages.h"

namespace rondel::test {

/// A console line of the plug-in's, its %s and %d filled in, without the newline.
template <typename... Values>
std::string said(const char* format, Values... values)
{
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

}  // namespace rondel::test
