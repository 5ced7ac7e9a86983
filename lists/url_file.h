#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lists::url_file {

// Splits the file's bytes into entries: CR, LF and CR LF end a line, NUL ends the text.
std::vector<std::string> SplitLines(std::string_view bytes);
// Every line, the last one included, ends with CR LF.
std::string JoinLines(const std::vector<std::string>& entries);

// The URL file in the working directory: an existing file whose name is "base.ini" in any case,
// else "Base.ini", so that reading and writing always meet in one file.
std::filesystem::path Resolve();

// Throws Error("Cannot open file base.ini").
std::vector<std::string> Load();
// Replaces the file whole or not at all; throws Error("Cannot create file Base.ini") or
// Error("Stream write error"), and the old file stays as it was.
void Save(const std::vector<std::string>& entries);

} // namespace lists::url_file
