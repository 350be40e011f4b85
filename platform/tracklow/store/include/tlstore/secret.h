// Reading a secret from a private channel (standard input), never from a
// command line.
#pragma once

#include <string>

namespace tlstore {

// Reads one line from the descriptor (the line break dropped). On a terminal
// the prompt goes to standard error and echo is off while reading. Answers
// false when nothing could be read.
bool read_secret_line(int fd, const char* prompt, std::string& out);

// Overwrites the text before it is released.
void wipe(std::string& s);

}  // namespace tlstore
