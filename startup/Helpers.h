#pragma once
// Small procedures that start-up and the windows share: the failure report, the last
// segment of an address, and the files of the program's directory.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/error/RuntimeError.h"
#include "platform/ui/UserInterface.h"
#include "startup/Application.h"

namespace relaydesk {

// Sets the default mouse pointer and shows the "Error" box (exclamation, OK) with the
// number, one space and the description. The source is not shown. Never fails.
void ShowError(ui::UserInterface& ui, const std::string& source, std::int32_t number,
               const std::string& description);

// The characters after the last "/" of the address (the whole address without "/").
std::string GetFileName(const std::string& address);

// The full path of a file of the program's directory. A name that would leave the
// directory (empty, "." or "..", absolute, with a path separator or NUL) raises
// kBadFileName, so no file outside the directory is ever used.
std::string AppFilePath(const Application& app, const std::string& fileName);

// Deletes that file of the program's directory when it exists (read-only or not). The
// empty name and a missing file do nothing; a file that cannot be deleted raises 75.
void DeleteAppFile(const Application& app, const std::string& fileName);

// Adds a space, the text, CR, CR and LF at the end of that file of the program's
// directory, creating the file when it does not exist. Failures are raised.
void AppendToFile(const Application& app, const std::string& text, const std::string& fileName);

// The failure that is being handled, as the system reports failures: a RuntimeError as
// it is, anything else as kInternalError. Call only inside a catch block.
RuntimeError CurrentFailure();

}  // namespace relaydesk
