#pragma once
// The settings-store tool's commands, shaped like the Windows reg command:
//
//   query  KEY [/v NAME | /ve] [/s]
//   add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
//   import FILE.reg
//   export KEY FILE.reg [/y]
//
// KEY is HKCU, HKLM or HKCR (or HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT), alone or followed by "\" and a path. Options may begin with "/"
// or "-" and are read ignoring case. Without /f (or /y), a command that would replace
// or delete something asks on `in` and goes on only after "y" or "yes".
//
// Exit code 0 when the command did its work; 1 with a message on `err` ("ERROR: ...")
// for bad input, a missing key or value, a refused question or a store failure. Bad
// input is found before anything is written.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace relaydesk::regtool {

int RunRegTool(const std::vector<std::string>& arguments, registry::RegistryStore& store,
               std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace relaydesk::regtool
