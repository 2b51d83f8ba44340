#pragma once
// What a file-list reply must be before anything of it is used: the checks run on the
// reply text before GetFiles writes the connection files or fills the list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "startup/Application.h"

namespace relaydesk {

// Why a reply cannot be used.
struct ReplyProblem {
    enum class Kind {
        kNotAList,  // not an XML document with SERVERNAME and DATABASENAME
        kRefused    // a list, but one the wizard must not act on
    };
    Kind kind;
    std::string reason;  // in the user's words, without a full stop at the end
};

// Every reply: a list (SERVERNAME and DATABASENAME present); server and database names
// without control characters or ";" (they go into the connection string unquoted);
// every FILE name one of the program's directory and, for an application file, not
// one of the wizard's own files (the configuration and connection files, the script
// lists, the running program, a ".partial" download); a SIZE that is given is
// a whole number of bytes.
// A reply whose signature was verified, besides: no FILE name twice (compared as
// Windows compares names), and no database entry whose Version is older than the
// DBVersion already recorded (running it would lower the database).
std::optional<ReplyProblem> CheckReply(const Application& app, const std::string& reply, bool verified);

// The number of FILE elements of a reply (0 for one that does not parse).
std::size_t CountFiles(const std::string& reply);

// A SIZE text: decimal digits only, at most 2^63 - 1; nothing otherwise.
std::optional<std::uint64_t> SizeFromText(std::string_view text);

// Compares two versions of dot-separated whole numbers ("4.2.10" > "4.2.9"; a missing
// part counts as 0): negative, 0 or positive; nothing when either is not such a
// version.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

}  // namespace relaydesk
