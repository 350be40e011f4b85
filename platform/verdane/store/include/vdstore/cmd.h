// The command interpreter behind `vd` and cmdsyn_exec (platform/verdane/client).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vdstore {

// Splits a command line into words: blanks (space, tab) separate words, a
// double-quoted run belongs to its word without the quotes, there is no
// escape. nullopt for an unterminated quote.
std::optional<std::vector<std::string>> split_command(const std::string& line);

// Runs one command given as words (words[0] is the subcommand). Listings go
// to out; messages through the message library. Answers 0 on success, else a
// non-zero status (1 for a refused or failed command, or the code of a
// planned fault).
int run_command(const std::vector<std::string>& words, std::FILE* out = stdout);

// Splits and runs one command line, listings to the standard output; a null
// or unsplittable line is reported and answers 1.
int run_command_line(const char* command);

}  // namespace vdstore
