#include "startup/CommandLine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relaydesk {
namespace {

std::vector<std::string> SplitAtSpaces(const std::string& text) {
    std::vector<std::string> words;
    std::string::size_type start = 0;
    for (;;) {
        auto space = text.find(' ', start);
        if (space == std::string::npos) {
            words.push_back(text.substr(start));
            return words;
        }
        words.push_back(text.substr(start, space - start));
        start = space + 1;
    }
}

// The entry a word produces, or nothing for a word that fits no rule.
std::optional<CommandArg> EntryOf(const std::string& word) {
    if (auto equals = word.find('='); equals != std::string::npos) {
        return CommandArg{word.substr(0, equals), word.substr(word.rfind('=') + 1)};
    }
    auto firstSlash = word.find('/');
    if (firstSlash == std::string::npos) return std::nullopt;
    if (word.size() >= 3) {
        // The one character after the first slash names the switch (none when the
        // slash ends the word); the value is the word less its first two characters.
        return CommandArg{word.substr(firstSlash + 1, 1), word.substr(2)};
    }
    // One or two characters: the name is the last p characters, p being the 1-based
    // position of the last slash ("/I" gives "I", "I/" gives "I/").
    auto lastSlash = word.rfind('/');
    auto position = lastSlash + 1;
    return CommandArg{word.substr(word.size() - position), word.substr(lastSlash + 1)};
}

}  // namespace

void ParseCommandLine(Application& app) {
    auto words = SplitAtSpaces(app.CommandLine);
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto entry = EntryOf(words[i]);
        if (!entry) continue;
        // Words that produced no entry below this one keep empty entries.
        app.CommandArgs.resize(i + 1);
        app.CommandArgs[i] = std::move(*entry);
    }
}

std::int16_t GetMode(const Application& app) {
    if (app.CommandLine.empty()) return kModeFirstInstallation;
    for (const auto& entry : app.CommandArgs) {
        const std::string& value = entry.ArgValue;
        if (value == "I") return kModeFirstInstallation;
        if (value == "i") return kModeFirstInstallationNoSettings;
        if (value == "U" || value == "u") return kModeUpgrade;
    }
    return kModeFirstInstallation;
}

}  // namespace relaydesk
