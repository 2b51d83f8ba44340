/*
 * Splits a help file argument by cutting the window after the last ">" first, then the topic after
 * the first "::": "a.chm::/b.htm>main" gives "a.chm", "/b.htm", "main".
 */
#include "viewer/HelpFileArgument.h"

namespace relaydesk::viewer {

HelpFileArgument ParseFileArgument(const std::string& argument) {
    HelpFileArgument parsed;
    std::string rest = argument;
    auto window = rest.rfind('>');
    if (window != std::string::npos) {
        parsed.window = rest.substr(window + 1);
        rest.resize(window);
    }
    auto topic = rest.find("::");
    if (topic != std::string::npos) {
        parsed.topic = rest.substr(topic + 2);
        rest.resize(topic);
    }
    parsed.path = rest;
    return parsed;
}

}  // namespace relaydesk::viewer
