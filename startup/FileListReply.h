#pragma once
// The server's file-list reply: the connection files and the list of offered files.
#include <cstdint>
#include <string>

#include "startup/Application.h"

namespace relaydesk {

// The list box GetFiles adds its lines to. Each window adapts its own list box.
class ListBoxSink {
public:
    virtual ~ListBoxSink() = default;
    // A line in UTF-8: the reply's own characters, whatever the code page can hold.
    virtual void AddItem(const std::string& line) = 0;
};

// Results of GetFiles besides the number of files.
inline constexpr std::int16_t kNoFilesAvailable = -1;
inline constexpr std::int16_t kNoFiles = 0;

// Parses the reply, writes "Key.qmk" and "RmtSvr.qmk", fills app.FileList and adds one
// line per file ("kind<TAB>version<TAB>description", in UTF-8) to the list when one is
// given. Names and versions in app.FileList are ANSI.
// Returns -1 when a list was given and some file reads "No Files Available", 0 after a
// reported failure or when the reply has no FILE element, else the number of files.
std::int16_t GetFiles(Application& app, const std::string& reply, ListBoxSink* list);

// "SERVER=<server>;UID=QMAdmin;PWD=Pn7vQe;Database=<database>", nothing escaped.
std::string ConnectionString(const std::string& server, const std::string& database);

// Writes the connection string, enciphered with the key, to "Key.qmk" and then to
// "RmtSvr.qmk" of the program's directory. Failures are raised.
void WriteConnectionFiles(Application& app, const std::string& server, const std::string& database,
                          const std::string& key);

}  // namespace relaydesk
