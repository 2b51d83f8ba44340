#pragma once
// The Download button of the two list windows: every application file of FileList is
// fetched by a modal download window, every other entry's name goes to a script list.
#include <string>

#include "startup/Application.h"

namespace relaydesk::wizard {

class WizardForm;

struct DownloadPass {
    std::string scriptList;      // "Upgrade.sql" or "Create.sql"
    const char* unfinishedTitle;  // the box shown after an unfinished download
    const char* unfinishedText;
};

// Processes FileList from its first entry. An older copy of a file is not removed
// first: the download replaces it in one rename once the new one is whole and checked,
// so a download that fails or is refused leaves it as it was. The script list is started afresh, so a
// second pass after an unfinished download lists no name twice. Returns false after an
// unfinished download or a script list that cannot be written, once its box has been answered; the remaining entries are then
// left alone.
bool DownloadFileList(Application& app, WizardForm* owner, const DownloadPass& pass);

}  // namespace relaydesk::wizard
