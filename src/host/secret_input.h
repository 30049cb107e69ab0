// Reading a secret (a password) from standard input. secret_input_posix.cpp holds the POSIX form;
// a Windows build supplies its own file behind the same function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// One line of standard input without its line ending ("\n" or "\r\n"). When standard input is a
// terminal, `prompt` goes to standard error first and the typed characters are not echoed.
// Nothing when the input ends before a single character.
std::optional<std::string> ReadSecretLine(std::string_view prompt);

}  // namespace kivo
