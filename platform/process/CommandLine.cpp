// Splitting a command line into words by the Windows rules, and finding its program.
#include "platform/process/Process.h"
#include "platform/process/ProgramSearch.h"
#include "platform/text/AsciiCase.h"

namespace relaydesk::process {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitArguments(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    size_t backslashes = 0;  // run of backslashes just before the current character
    int quotes = 0;          // 1 inside a quoted part, 0 outside
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (isBlank(c) && quotes == 0) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            backslashes = 0;
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            word += c;
            ++backslashes;
            ++i;
            continue;
        }
        if (c != '"') {
            word += c;
            backslashes = 0;
            ++i;
            continue;
        }
        if (backslashes % 2 == 0) {
            // Half the backslashes stay; the quote opens or closes a quoted part.
            word.erase(word.size() - backslashes / 2);
            ++quotes;
        } else {
            // Half the backslashes stay, the last one makes the quote literal.
            word.erase(word.size() - backslashes / 2 - 1);
            word += '"';
        }
        backslashes = 0;
        ++i;
        // Quotes that follow at once: every third one counting from the opening quote
        // is a literal quote and leaves the quoted part.
        while (i < line.size() && line[i] == '"') {
            if (++quotes == 3) {
                word += '"';
                quotes = 0;
            }
            ++i;
        }
        if (quotes == 2) quotes = 0;
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    line.remove_prefix(start);
    if (line.empty()) return {};

    std::vector<std::string> words;
    size_t end;
    if (line.front() == '"') {
        end = line.find('"', 1);
        words.emplace_back(line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
        end = end == std::string_view::npos ? line.size() : end + 1;
    } else {
        end = 0;
        while (end < line.size() && !isBlank(line[end])) ++end;
        words.emplace_back(line.substr(0, end));
    }
    for (std::string& argument : SplitArguments(line.substr(end))) words.push_back(std::move(argument));
    return words;
}

bool NamesExeFile(std::string_view name) {
    constexpr std::string_view kExe = ".exe";
    return name.size() >= kExe.size() && text::EqualIgnoringAsciiCase(name.substr(name.size() - kExe.size()), kExe);
}

std::optional<ProgramWords> FindProgram(std::string_view line, const std::string& programDirectory) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    if (line.empty()) return std::nullopt;

    if (line.front() == '"') {
        size_t close = line.find('"', 1);
        std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        std::string_view rest = close == std::string_view::npos ? std::string_view() : line.substr(close + 1);
        auto program = LocateProgram(name, programDirectory);
        if (!program) return std::nullopt;
        return ProgramWords{*program, rest};
    }

    // Unquoted: the first word, then the first two words, ... until one names a file.
    size_t end = 0;
    while (end < line.size()) {
        while (end < line.size() && !isBlank(line[end])) ++end;
        if (auto program = LocateProgram(line.substr(0, end), programDirectory)) {
            return ProgramWords{*program, line.substr(end)};
        }
        while (end < line.size() && isBlank(line[end])) ++end;
    }
    return std::nullopt;
}

std::string QuoteProgram(const std::string& path) {
    if (path.find_first_of(" \t") == std::string::npos) return path;
    return '"' + path + '"';
}

std::optional<Command> ResolveCommandLine(std::string_view line, const std::string& programDirectory) {
    auto found = FindProgram(line, programDirectory);
    if (!found) return std::nullopt;
    return Command{std::move(found->program), SplitArguments(found->rest)};
}

}  // namespace relaydesk::process
