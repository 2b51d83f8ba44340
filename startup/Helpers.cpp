#include "startup/Helpers.h"

#include "platform/files/Files.h"
#include "startup/StartupErrors.h"

namespace relaydesk {

void ShowError(ui::UserInterface& ui, const std::string& /*source*/, std::int32_t number,
               const std::string& description) {
    try {
        ui.SetMousePointer(ui::kDefaultPointer);
        ui.MessageBox(std::to_string(number) + " " + description, ui::kOkOnly + ui::kExclamation, "Error");
    } catch (...) {
        // The failure report itself must never fail.
    }
}

std::string GetFileName(const std::string& address) {
    auto slash = address.rfind('/');
    if (slash == std::string::npos) return address;
    return address.substr(slash + 1);
}

std::string AppFilePath(const Application& app, const std::string& fileName) {
    auto path = files::ResolveInDirectory(app.ProgramDirectory(), fileName);
    if (!path) {
        throw RuntimeError(kBadFileName, "Bad file name: \"" + fileName + "\" is not a file of the program's directory",
                           "AppFilePath");
    }
    return *path;
}

void DeleteAppFile(const Application& app, const std::string& fileName) {
    if (fileName.empty()) return;  // names the directory itself: no file to delete
    std::string path = AppFilePath(app, fileName);
    if (!files::Exists(path)) return;
    if (!files::RemoveFile(path)) {
        throw RuntimeError(files::kAccessError, "Path/File access error: cannot delete " + path, "DeleteAppFile");
    }
}

void AppendToFile(const Application& app, const std::string& text, const std::string& fileName) {
    // The old content, one space, the text and CR, written as one line (CR LF): appending
    // these bytes gives the same file as rewriting it whole.
    files::AppendText(AppFilePath(app, fileName), " " + text + "\r\r\n");
}

RuntimeError CurrentFailure() {
    try {
        throw;
    } catch (const RuntimeError& failure) {
        return failure;
    } catch (const std::exception& failure) {
        return RuntimeError(kInternalError, failure.what(), "");
    } catch (...) {
        return RuntimeError(kInternalError, "Internal error", "");
    }
}

}  // namespace relaydesk
