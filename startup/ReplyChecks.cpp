#include "startup/ReplyChecks.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/files/Files.h"
#include "platform/text/AsciiCase.h"
#include "platform/xml/XmlDocument.h"
#include "startup/Config.h"

namespace relaydesk {
namespace {

// The positions of a FILE element's children that the checks read.
constexpr std::size_t kKindChild = 0;
constexpr std::size_t kNameChild = 4;
constexpr std::size_t kVersionChildren[] = {1, 2, 3};

// The files the wizard itself reads, writes or runs in the program's directory.
constexpr const char* kOwnFiles[] = {kConfigFileName, "Key.qmk", "RmtSvr.qmk", "Upgrade.sql", "Create.sql"};
constexpr std::string_view kPartialEnding = ".partial";

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

bool IsOwnFile(std::string_view name) {
    for (const char* own : kOwnFiles) {
        if (text::EqualIgnoringAsciiCase(name, own)) return true;
    }
    const std::string program = files::ExecutableName();
    if (!program.empty() && text::EqualIgnoringAsciiCase(name, program)) return true;
    return name.size() >= kPartialEnding.size() &&
           text::EqualIgnoringAsciiCase(name.substr(name.size() - kPartialEnding.size()), kPartialEnding);
}

// The text of a FILE element's child at `position`, or "" when it has fewer children
// (GetFiles reports those itself, in its own way).
std::string ChildTextOrEmpty(const xml::NodeList& children, std::size_t position) {
    return position < children.Length() ? children.Item(position).Text() : std::string();
}

std::string NamedChildText(const xml::NodeList& children, std::string_view name) {
    for (std::size_t i = 0; i < children.Length(); ++i) {
        if (children.Item(i).NodeName() == name) return children.Item(i).Text();
    }
    return {};
}

// A text of 1 to `maxDigits` decimal digits (at most 19, so the value fits) as a number.
std::optional<std::uint64_t> DecimalDigits(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::optional<std::vector<std::uint64_t>> VersionParts(std::string_view version) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = version.find('.', start);
        const std::optional<std::uint64_t> part = DecimalDigits(version.substr(start, dot - start), 9);
        if (!part) return std::nullopt;
        parts.push_back(*part);
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

ReplyProblem Refused(std::string reason) { return {ReplyProblem::Kind::kRefused, std::move(reason)}; }

std::optional<ReplyProblem> CheckNames(const xml::Document& document) {
    const xml::Node server = document.SelectSingleNode("//SERVERNAME");
    const xml::Node database = document.SelectSingleNode("//DATABASENAME");
    if (!server || !database) return ReplyProblem{ReplyProblem::Kind::kNotAList, "not a list of upgrades"};
    for (const std::string& name : {server.Text(), database.Text()}) {
        if (HasControlCharacter(name) || name.find(';') != std::string::npos)
            return Refused("the database server or database name holds characters that cannot be used");
    }
    return std::nullopt;
}

std::optional<ReplyProblem> CheckFile(const Application& app, const xml::NodeList& children) {
    const std::string name = ChildTextOrEmpty(children, kNameChild);
    // An entry without a name names no file (the line that says no files are available).
    if (name.empty()) return std::nullopt;
    if (!files::ResolveInDirectory(app.ProgramDirectory(), name))
        return Refused("the file name \"" + std::string(HasControlCharacter(name) ? "(with control characters)" : name) +
                       "\" is not the name of a file of this folder");
    if (ChildTextOrEmpty(children, kKindChild) == "Application" && IsOwnFile(name))
        return Refused("the file name \"" + name + "\" would replace one of the installation wizard's own files");
    const std::string size = NamedChildText(children, "SIZE");
    if (!size.empty() && !SizeFromText(size)) return Refused("the size of \"" + name + "\" is not a number of bytes");
    return std::nullopt;
}

std::string VersionOf(const xml::NodeList& children) {
    std::string version;
    for (const std::size_t position : kVersionChildren) {
        if (!version.empty()) version += '.';
        version += ChildTextOrEmpty(children, position);
    }
    return version;
}

std::optional<ReplyProblem> CheckVerifiedFiles(const Application& app, const xml::NodeList& files) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.Length(); ++i) {
        const xml::NodeList children = files.Item(i).ChildNodes();
        const std::string name = ChildTextOrEmpty(children, kNameChild);
        if (name.empty()) continue;
        for (const std::string& earlier : names) {
            if (text::EqualIgnoringAsciiCase(earlier, name)) return Refused("the file \"" + name + "\" is listed twice");
        }
        names.push_back(name);
        if (ChildTextOrEmpty(children, kKindChild) == "Application" || app.DBVersion.empty()) continue;
        const std::string version = VersionOf(children);
        const std::optional<int> order = CompareVersions(version, app.DBVersion);
        if (order && *order < 0)
            return Refused("the database update \"" + name + "\" (version " + version +
                           ") is older than the installed database (version " + app.DBVersion + ")");
    }
    return std::nullopt;
}

}  // namespace

std::size_t CountFiles(const std::string& reply) {
    xml::Document document;
    document.LoadXML(reply);
    return document.GetElementsByTagName("FILE").Length();
}

std::optional<std::uint64_t> SizeFromText(std::string_view text) {
    const std::optional<std::uint64_t> value = DecimalDigits(text, 19);
    if (value && *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return value;
}

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
    std::optional<std::vector<std::uint64_t>> left = VersionParts(a);
    std::optional<std::vector<std::uint64_t>> right = VersionParts(b);
    if (!left || !right) return std::nullopt;
    const std::size_t length = std::max(left->size(), right->size());
    left->resize(length, 0);
    right->resize(length, 0);
    if (*left < *right) return -1;
    if (*left > *right) return 1;
    return 0;
}

std::optional<ReplyProblem> CheckReply(const Application& app, const std::string& reply, bool verified) {
    xml::Document document;
    document.LoadXML(reply);
    if (std::optional<ReplyProblem> problem = CheckNames(document)) return problem;
    const xml::NodeList files = document.GetElementsByTagName("FILE");
    for (std::size_t i = 0; i < files.Length(); ++i) {
        if (std::optional<ReplyProblem> problem = CheckFile(app, files.Item(i).ChildNodes())) return problem;
    }
    if (verified) return CheckVerifiedFiles(app, files);
    return std::nullopt;
}

}  // namespace relaydesk
