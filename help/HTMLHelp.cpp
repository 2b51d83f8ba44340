// The help class: properties, display methods, the file checks and the message boxes.
#include "help/HTMLHelp.h"

#include <algorithm>
#include <cctype>

#include "help/PathText.h"
#include "platform/files/Files.h"

namespace relaydesk::help {

using namespace relaydesk::helpengine;

namespace {

constexpr const char* kCaption = "HTML Help Class";

// An empty text goes to the engine as no text at all.
const char* TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

HTMLHelp::HTMLHelp(HTMLHelpServices services) : services_(std::move(services)) {}

void HTMLHelp::HHDisplayTopicURL(Long CallingForm) {
    Long owner = 0;
    if (!PrepareDisplay("HHDisplayTopicURL", CallingForm, owner)) return;
    std::string file = FileArgument();
    CallEngine(owner, file.c_str(), HH_DISPLAY_TOPIC, DataOf(hhTopicURL_.c_str()), hhWndHandle_);
}

void HTMLHelp::HHDisplayTopicID(Long CallingForm) {
    Long owner = 0;
    if (!PrepareDisplay("HHDisplayTopicID", CallingForm, owner)) return;
    std::string file = FileArgument();
    // The context number goes as the data value itself, sign bits included.
    HelpData number = static_cast<std::uint32_t>(hhTopicID_);
    CallEngine(owner, file.c_str(), HH_HELP_CONTEXT, number, hhWndHandle_);
}

void HTMLHelp::HHDisplaySearch(Long CallingForm) {
    Long owner = 0;
    if (!PrepareDisplay("HHDisplaySearch", CallingForm, owner)) return;
    std::string file = FileArgument();
    HH_FTS_QUERY query;
    query.cbStruct = 32;
    query.fUniCodeStrings = 0;
    query.pszSearchQuery = "";
    query.iProximity = 0;
    query.fStemmedSearch = 0;
    query.fTitleOnly = 0;
    query.fExecute = 1;
    query.pszWindow = "";
    CallEngine(owner, file.c_str(), HH_DISPLAY_SEARCH, DataOf(&query), hhWndHandle_);
}

void HTMLHelp::HHDisplayKeyword(Long CallingForm) {
    Long owner = 0;
    if (!PrepareDisplay("HHDisplayKeyword", CallingForm, owner)) return;
    // Open the file's default topic first, so the look-up has a window to show in.
    CallEngine(owner, chmFile_.c_str(), HH_DISPLAY_TOPIC, 0, hhWndHandle_);
    DisplayLookup(owner, HH_KEYWORD_LOOKUP, hhKeyword_);
}

void HTMLHelp::HHDisplayIndex(Long CallingForm) {
    Long owner = 0;
    if (!PrepareDisplay("HHDisplayIndex", CallingForm, owner)) return;
    std::string file = FileArgument();
    Long handle = 0;
    bool called = CallEngine(owner, file.c_str(), HH_DISPLAY_INDEX, 0, handle);
    // Only a call that names a window keeps its handle.
    if (called && HasWindow()) hhWndHandle_ = handle;
}

void HTMLHelp::HHDisplayContents(Long CallingForm) {
    Long owner = 0;
    if (!PrepareDisplay("HHDisplayContents", CallingForm, owner)) return;
    std::string file = FileArgument();
    CallEngine(owner, file.c_str(), HH_DISPLAY_TOC, 0, hhWndHandle_);
}

void HTMLHelp::HHDisplayALink(Long CallingForm) {
    Long owner = 0;
    if (!PrepareDisplay("HHDisplayALink", CallingForm, owner)) return;
    DisplayLookup(owner, HH_ALINK_LOOKUP, hhALink_);
}

void HTMLHelp::DisplayLookup(Long owner, std::uint32_t command, const std::string& names) {
    HH_AKLINK link;
    link.cbStruct = 28;
    link.fReserved = 0;
    link.pszKeywords = names.c_str();
    link.pszUrl = TextOrNull(hhDefaultURL_);
    link.pszMsgText = TextOrNull(hhMsgText_);
    link.pszMsgTitle = TextOrNull(hhMsgTitle_);
    link.pszWindow = HasWindow() ? hhWindow_.c_str() : nullptr;
    link.fIndexOnFail = 0;
    CallEngine(owner, chmFile_.c_str(), command, DataOf(&link), hhWndHandle_);
}

void HTMLHelp::HHClose() {
    Long ignored = 0;
    CallEngine(0, "", HH_CLOSE_ALL, 0, ignored);
}

bool HTMLHelp::EnsureFileExists(std::string& FileToFind) {
    bool found = true;
    if (!HasFolder(FileToFind)) {
        HHCheckRegistry(FileToFind);
        if (!hhRegFileName_.empty()) {
            // The registered folder keeps its trailing separator.
            FileToFind = hhRegFilePath_ + hhRegFileName_;
        } else {
            FileToFind = services_.programDirectory + "/" + FileToFind;
        }
    }
    // Names ignore case, as on Windows: a file whose name differs only in case will do.
    if (auto onDisk = files::FindFile(FileToFind)) {
        FileToFind = *onDisk;
    } else {
        ShowWarningMessage("The file " + FileToFind + " does not exist." + "\n" +
                           "Please make sure the correct path and file name have been specified.");
        found = false;
    }
    return found;
}

std::string HTMLHelp::HHSetHelpFile(std::int16_t intSelHelpFile) {
    switch (intSelHelpFile) {
        case 1:
            return services_.programDirectory + "/Library.chm";
        case 2:
            return "Library.txt";
        default:
            return "";
    }
}

HTMLHelp::Long HTMLHelp::HHWndHandle() {
    if (hhWndHandle_ != 0) return hhWndHandle_;
    ShowWarningMessage("No HTML Help window handle to retrieve.");
    return 0;
}

bool HTMLHelp::PrepareDisplay(const char* methodName, Long CallingForm, Long& owner) {
    if (!IsValidHelpFile(chmFile_)) return false;
    if (!EnsureFileExists(chmFile_)) return false;
    if (!hhShowOnTop_) {
        owner = 0;
        return true;
    }
    if (CallingForm == 0) {
        ShowWarningMessage(std::string("The ") + methodName + " method was called " +
                           "without a form being specified, while HHShowOnTop " + "was set to True.");
        return false;
    }
    owner = CallingForm;
    return true;
}

bool HTMLHelp::HasWindow() const { return !TrimSpaces(hhWindow_).empty(); }

std::string HTMLHelp::FileArgument() const {
    if (!HasWindow()) return chmFile_;
    return chmFile_ + ">" + hhWindow_;
}

bool HTMLHelp::CallEngine(Long owner, const char* file, std::uint32_t command, HelpData data,
                          Long& handle) {
    if (services_.engine == nullptr) return false;
    handle = services_.engine->HtmlHelpA(owner, file, command, data);
    return true;
}

bool HTMLHelp::IsValidHelpFile(const std::string& fileName) {
    if (EndsWithIgnoringCase(fileName, "chm")) return true;
    ShowWarningMessage(fileName + " is not a valid HTML Help file.");
    return false;
}

void HTMLHelp::ShowStopMessage(const std::string& message) { ShowMessage(message, ui::kCritical); }
void HTMLHelp::ShowWarningMessage(const std::string& message) { ShowMessage(message, ui::kExclamation); }
void HTMLHelp::ShowInfoMessage(const std::string& message) { ShowMessage(message, ui::kInformation); }

void HTMLHelp::ShowMessage(const std::string& message, int style) {
    if (services_.ui == nullptr) return;
    services_.ui->MessageBox(message, ui::kOkOnly + style, kCaption);
}

}  // namespace relaydesk::help
