// File names are UTF-8 text everywhere in the program; these hand them to the
// system in its own form (wide characters on Windows, bytes elsewhere).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace vornfilm::cli {

std::filesystem::path FilePath(const std::string &name);

// fopen for a UTF-8 name; errno says why when it gives nullptr.
FILE *OpenFile(const std::string &name, const char *mode);

} // namespace vornfilm::cli
