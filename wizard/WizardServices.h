#pragma once
// What the windows ask of the platform besides the transfer control and the user-
// interface service: the help file, the shell, and the product's values in the
// settings store.
#include <string>

#include "startup/Application.h"

class QWidget;

namespace relaydesk::wizard {

// The file-name checks every name from the server's reply goes through.
// True when the name stays inside the program's directory.
bool IsAppFileName(const Application& app, const std::string& fileName);

// Help button: a new help object shows the contents of "Install.chm" of the program's
// directory and is released again.
void ShowInstallHelp(Application& app);

// The shell's "Open" of a file of the program's directory, for the given window, in a
// normal window; returns at once and reports nothing.
void OpenWithShell(Application& app, QWidget* window, const std::string& path);

// The string value "DBVersion" under HKEY_CURRENT_USER "Software\Brightfold\Quillmark\Config".
void WriteDBVersion(Application& app, const std::string& version);

// The value "StartUpApp" of the product key that RegistryPath names ("0" when unreadable).
std::string ReadStartUpApp(Application& app);

}  // namespace relaydesk::wizard
