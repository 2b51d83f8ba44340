#pragma once
// The way a help file and a place in it are named: "path[::/topic][>window]", as the
// help engine's file argument and the relaydesk-hh command line give them.
#include <string>

namespace relaydesk::viewer {

struct HelpFileArgument {
    std::string path;
    std::string topic;   // without the "::" (may start with "/"); empty when absent
    std::string window;  // empty when absent
};

HelpFileArgument ParseFileArgument(const std::string& argument);

}  // namespace relaydesk::viewer
