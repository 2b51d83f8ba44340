#pragma once
// Registration files (".reg"): reading and writing.
//
// Written files have the header "Windows Registry Editor Version 5.00" and are UTF-16LE
// with a byte-order mark and CR LF line ends. Each key is a "[HKEY_...\path]" line
// followed by its values and an empty line: "name"="text" for a string with one
// terminating zero, dword:0000000a for a 4-byte REG_DWORD, hex:.. for REG_BINARY and
// hex(N):.. for every other case, with "@" as the default value's name. Between quotes,
// "\\", "\"", "\n" and "\r" stand for the backslash, the quote and the line breaks.
// String data in hex(1), hex(2) and hex(7) lines is UTF-16LE; long hex lines are
// continued with "\".
//
// Read files may be UTF-16LE (with its byte-order mark), UTF-8 or Windows-1252, with
// either header; a "REGEDIT4" file keeps the string data of its hex lines as ANSI
// bytes. "[-path]" deletes a key with everything below it, "name"=- deletes a value.
// A line that starts with ";" or "#" is a comment, and so is a ";" and what follows it
// after a value's data; blank and comment lines may stand between the lines of a
// continued hex value.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/relaydesk-reg/RegText.h"

namespace relaydesk::regtool {

struct RegFileValue {
    std::string name;  // ANSI; empty for the default value
    bool remove = false;
    DWORD type = 0;
    std::string data;  // the bytes as stored
    int line = 0;      // where the value stands in a file read
};

struct RegFileKey {
    KeyPath path;
    bool remove = false;
    std::vector<RegFileValue> values;
    int line = 0;  // where the key stands in a file read
};

// A file that cannot be read as a registration file: the line and what is wrong.
class RegFileError : public std::runtime_error {
public:
    RegFileError(int line, const std::string& problem)
        : std::runtime_error("line " + std::to_string(line) + ": " + problem), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// Reads the whole file and checks every key name and value; throws RegFileError at the
// first line it cannot take.
std::vector<RegFileKey> ParseRegFile(std::string_view fileBytes);

// The file's bytes for these keys, in order. Throws std::invalid_argument for a key
// name with a line break in it (a key line has no escapes).
std::string FormatRegFile(const std::vector<RegFileKey>& keys);

}  // namespace relaydesk::regtool
