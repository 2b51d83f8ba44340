// Temporary: used only while the settings store is not part of the build. Every file
// reads as not registered and nothing can be registered.
#include "help/HTMLHelp.h"
#include "help/PathText.h"

namespace relaydesk::help {

bool HTMLHelp::HHCheckRegistry(const std::string& FileToCheck) {
    if (FileToCheck.empty()) return false;
    hhRegFileExists_ = false;
    if (!IsValidHelpFile(FileToCheck)) return false;
    hhRegFileName_.clear();
    hhRegFilePath_.clear();
    return false;
}

void HTMLHelp::HHRegister(std::string&) { ShowWarningMessage("HTML Help Class: HHRegister Error"); }

void HTMLHelp::HHUnRegister(std::string&) {}

}  // namespace relaydesk::help
