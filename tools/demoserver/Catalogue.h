#pragma once
// The catalogue of the vendor demo server: what its two file-list pages offer, read
// from a small text file in the served folder, and the reply document built from it.
//
// Catalogue file, one statement a line; "#" starts a comment line:
//   server NAME            database server named in every reply
//   database NAME          database named in every reply
//   [install]              the lines that follow belong to the first-installation page
//   [upgrade]              ... to the upgrade page
//   file KIND V1 V2 V3 NAME DESCRIPTION...
//                          one offered file: kind ("Application" or anything else),
//                          the three version numbers, the file's name in the folder and
//                          a description (the rest of the line)
//   nofiles                the page answers that no files are available
//   sign SECRETFILE        every application file's entry also carries its SHA256,
//                          its SIGNATURE, made with this secret key (the vendor's root
//                          key: a key file of relaydesk-sign; a relative name is taken
//                          in the folder), and its SIZE in bytes
// A page without any file line answers with a list that holds no file at all.
#include <string>
#include <vector>

namespace relaydesk::demoserver {

struct CatalogueFile {
    std::string kind;
    std::string version1;
    std::string version2;
    std::string version3;
    std::string name;
    std::string description;
    // Filled by the server when the catalogue signs; empty texts are left out.
    std::string sha256{};
    std::string signature{};
    std::string size{};
};

struct CataloguePage {
    std::vector<CatalogueFile> files;
};

struct Catalogue {
    std::string server;
    std::string database;
    std::string signingKeyFile;  // empty: the replies carry no digests or signatures
    CataloguePage install;
    CataloguePage upgrade;
};

// Parses a catalogue text. Throws std::runtime_error naming the line of a statement
// it does not understand.
Catalogue ParseCatalogue(const std::string& text);

// The reply document of one page: SERVERNAME, DATABASENAME and one FILE element a
// file with its six children in the order the wizard reads them, then SHA256,
// SIGNATURE and SIZE when the file has them. Texts are bytes (Latin-1) and are escaped for XML.
std::string BuildReply(const Catalogue& catalogue, const CataloguePage& page);

}  // namespace relaydesk::demoserver
