// The few file operations whose form differs between operating systems. The POSIX forms live in
// files_posix.cpp; a Windows build supplies files_windows.cpp with the same functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The folder that holds the running executable. Throws std::system_error when the system
// cannot tell.
std::filesystem::path ExecutableFolder();

// Creates `path` with length zero, replacing a file of that name, and closes it.
// Throws std::system_error naming the path and the system's reason.
void CreateEmptyFile(const std::filesystem::path& path);

// The whole content of `path`, or nothing when no file of that name exists. Any other failure
// throws std::system_error naming the path and the system's reason.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Appends `bytes` to `path` in a single write with the append flag set, creating the file when it
// is missing and never shortening it. Throws std::system_error naming the path and the reason.
void AppendToFile(const std::filesystem::path& path, std::string_view bytes);

// Replaces the content of `path` with `bytes` so that readers see either the old or the new
// content, never a part: the bytes go to a file beside it that is then renamed over it. The
// file's permission bits are kept; a symbolic link is followed and its target replaced.
// Throws std::system_error naming the path and the reason.
void ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kivo
