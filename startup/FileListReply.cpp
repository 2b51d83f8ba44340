#include "startup/FileListReply.h"

#include <exception>

#include "platform/ui/Interruption.h"
#include "platform/xml/XmlDocument.h"
#include "startup/ElementText.h"
#include "startup/Helpers.h"
#include "startup/ReplyChecks.h"
#include "startup/StartupErrors.h"

namespace relaydesk {
namespace {

constexpr const char* kNoFilesAvailableText = "No Files Available";

// The positions of a FILE element's children.
enum FileChild : std::size_t { kKind = 0, kMajor = 1, kMinor = 2, kBuild = 3, kName = 4, kDescription = 5 };

// The three version numbers joined by "." (2, 1 and 15 give 2.1.15).
std::string VersionText(const xml::NodeList& children, std::size_t fileIndex,
                        xml::TextForm form = xml::TextForm::kAnsi) {
    return ChildText(children, kMajor, fileIndex, form) + "." + ChildText(children, kMinor, fileIndex, form) + "." +
           ChildText(children, kBuild, fileIndex, form);
}

// The list line of a FILE element, in UTF-8 for the screen.
std::string ListLine(const xml::NodeList& children, std::size_t fileIndex) {
    constexpr xml::TextForm kShown = xml::TextForm::kUtf8;
    return ChildText(children, kKind, fileIndex, kShown) + "\t" + VersionText(children, fileIndex, kShown) + "\t" +
           ChildText(children, kDescription, fileIndex, kShown);
}

// The text of the first child named `name`, or "" when there is none. These children
// follow the six read by position, and a reply without them reads as before.
std::string NamedChildText(const xml::NodeList& children, const std::string& name) {
    for (std::size_t i = 0; i < children.Length(); ++i) {
        xml::Node child = children.Item(i);
        if (child.NodeName() == name) return child.Text();
    }
    return {};
}

}  // namespace

std::string ConnectionString(const std::string& server, const std::string& database) {
    return "SERVER=" + server + ";UID=QMAdmin;PWD=Pn7vQe;Database=" + database;
}

void WriteConnectionFiles(Application& app, const std::string& server, const std::string& database,
                          const std::string& key) {
    std::string connection = ConnectionString(server, database);
    app.Cipher().WriteCipherFile(AppFilePath(app, "Key.qmk"), key, connection);
    app.Cipher().WriteCipherFile(AppFilePath(app, "RmtSvr.qmk"), key, connection);
}

std::int16_t GetFiles(Application& app, const std::string& reply, ListBoxSink* list) {
    try {
        xml::Document document;
        document.LoadXML(reply);  // a reply that does not parse leaves the document empty
        std::string server = ElementText(document, "SERVERNAME");
        std::string database = ElementText(document, "DATABASENAME");
        WriteConnectionFiles(app, server, database, app.License);

        xml::NodeList files = document.GetElementsByTagName("FILE");
        if (files.Length() > static_cast<std::size_t>(INT16_MAX)) {
            throw RuntimeError(kOverflow, "Overflow: the reply offers more files than a list can hold", "GetFiles()");
        }
        bool nothingOnOffer = false;
        for (std::size_t i = 0; i < files.Length(); ++i) {
            xml::NodeList children = files.Item(i).ChildNodes();
            if (list != nullptr) {
                std::string description = ChildText(children, kDescription, i);
                if (description == kNoFilesAvailableText) nothingOnOffer = true;
                list->AddItem(ListLine(children, i));
            }
            // Entry i + 1 is the empty entry that ends the list.
            app.FileList.resize(i + 2);
            FileEntry entry;
            entry.Kind = ChildText(children, kKind, i) == "Application" ? kApplicationFile : kScriptEntry;
            entry.FileName = ChildText(children, kName, i);
            entry.Version = VersionText(children, i);
            entry.Sha256 = NamedChildText(children, "SHA256");
            entry.Signature = NamedChildText(children, "SIGNATURE");
            entry.Size = SizeFromText(NamedChildText(children, "SIZE"));
            app.FileList[i] = std::move(entry);
        }
        if (nothingOnOffer) return kNoFilesAvailable;
        return static_cast<std::int16_t>(files.Length());
    } catch (...) {
        ui::RethrowIfInterrupted(std::current_exception());  // the window was closed: stop here
        RuntimeError failure = CurrentFailure();
        ShowError(app.UI(), "GetFiles()", failure.number(), failure.description());
        return kNoFiles;
    }
}

}  // namespace relaydesk
