/*
 * Parses the catalogue text line by line into a Catalogue and turns one of its pages into the XML
 * file-list reply. ParseCatalogue keeps a pointer to the page named by the latest section heading,
 * so file and nofiles lines land in that page, and it uses SplitWords to cut each line into a
 * keyword and the rest. BuildReply escapes every text taken from the catalogue but writes the
 * SHA256, SIGNATURE and SIZE texts as they are. Each parse error goes through Refuse, which throws
 * with the line number.
 */
#include "tools/demoserver/Catalogue.h"

#include <sstream>
#include <stdexcept>

namespace relaydesk::demoserver {
namespace {

// The text's words separated by blanks or tabs; `rest` receives what follows the
// first `count` words, with its leading blanks removed.
std::vector<std::string> SplitWords(const std::string& line, std::size_t count, std::string& rest) {
    // Example: "file Application 1 2 3 a.exe  Main program" with count 1 gives {"file"} and the
    // rest "Application 1 2 3 a.exe  Main program"; that rest with count 5 gives five words and
    // the rest "Main program". With fewer words the loop stops early and the rest is empty.
    std::vector<std::string> words;
    std::size_t pos = 0;
    // A carriage return counts as a blank, so a line with a CR LF ending loses its CR in the trim
    // below.
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (words.size() < count) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        // A line of blanks only yields no word, and the caller skips it.
        if (pos == line.size()) break;
        std::size_t end = pos;
        while (end < line.size() && !isBlank(line[end])) ++end;
        words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    rest = line.substr(pos);
    while (!rest.empty() && isBlank(rest.back())) rest.pop_back();
    return words;
}

std::string EscapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

[[noreturn]] void Refuse(int lineNumber, const std::string& why) {
    throw std::runtime_error("catalogue line " + std::to_string(lineNumber) + ": " + why);
}

}  // namespace

Catalogue ParseCatalogue(const std::string& text) {
    Catalogue catalogue;
    CataloguePage* page = nullptr;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::string rest;
        std::vector<std::string> head = SplitWords(line, 1, rest);
        // A word is never empty, so head[0][0] exists; "#x" and "# x" are both skipped as
        // comments.
        if (head.empty() || head[0][0] == '#') continue;
        const std::string& word = head[0];
        if (word == "server" || word == "database") {
            // A later server or database line replaces the earlier name.
            if (rest.empty()) Refuse(lineNumber, word + " needs a name");
            (word == "server" ? catalogue.server : catalogue.database) = rest;
        } else if (word == "sign") {
            if (rest.empty()) Refuse(lineNumber, "sign needs a secret key file");
            catalogue.signingKeyFile = rest;
        } else if (word == "[install]") {
            // A repeated heading reuses the same page, so its files are added after the earlier
            // ones; anything after the heading on its line is ignored.
            page = &catalogue.install;
        } else if (word == "[upgrade]") {
            page = &catalogue.upgrade;
        } else if (word == "file" || word == "nofiles") {
            if (page == nullptr) Refuse(lineNumber, word + " before [install] or [upgrade]");
            if (word == "nofiles") {
                // The placeholder's kind is "None", so the signing pass, which takes only
                // "Application" files, leaves it alone.
                page->files.push_back({"None", "0", "0", "0", "", "No Files Available"});
                continue;
            }
            std::string description;
            std::vector<std::string> fields = SplitWords(rest, 5, description);
            // A sixth word is not required, so "file Application 1 2 3 a.exe" gives an empty
            // description.
            if (fields.size() < 5) Refuse(lineNumber, "file needs KIND V1 V2 V3 NAME DESCRIPTION");
            page->files.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], description});
        } else {
            Refuse(lineNumber, "unknown statement \"" + word + "\"");
        }
    }
    return catalogue;
}

std::string BuildReply(const Catalogue& catalogue, const CataloguePage& page) {
    // The declared encoding matches texts written as raw bytes; every line ends in CR LF.
    std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<FILELIST>\r\n";
    xml += "  <SERVERNAME>" + EscapeXml(catalogue.server) + "</SERVERNAME>\r\n";
    xml += "  <DATABASENAME>" + EscapeXml(catalogue.database) + "</DATABASENAME>\r\n";
    for (const CatalogueFile& file : page.files) {
        xml += "  <FILE>\r\n";
        xml += "    <KIND>" + EscapeXml(file.kind) + "</KIND>\r\n";
        xml += "    <MAJOR>" + EscapeXml(file.version1) + "</MAJOR>\r\n";
        xml += "    <MINOR>" + EscapeXml(file.version2) + "</MINOR>\r\n";
        xml += "    <REVISION>" + EscapeXml(file.version3) + "</REVISION>\r\n";
        xml += "    <FILENAME>" + EscapeXml(file.name) + "</FILENAME>\r\n";
        xml += "    <DESCRIPTION>" + EscapeXml(file.description) + "</DESCRIPTION>\r\n";
        // These three texts go out unescaped.
        if (!file.sha256.empty()) xml += "    <SHA256>" + file.sha256 + "</SHA256>\r\n";
        if (!file.signature.empty()) xml += "    <SIGNATURE>" + file.signature + "</SIGNATURE>\r\n";
        if (!file.size.empty()) xml += "    <SIZE>" + file.size + "</SIZE>\r\n";
        xml += "  </FILE>\r\n";
    }
    xml += "</FILELIST>\r\n";
    return xml;
}

}  // namespace relaydesk::demoserver
