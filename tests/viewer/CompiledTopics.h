#pragma once
// Help files of many topics, written by make-topics-project.sh and compiled by chmcmd
// while the test runs (the test's environment names both).
#include <cstdlib>
#include <string>

namespace relaydesk::viewer::testing {

// The compiled file of `topics` topics in `folder` ("folder/Topics.chm"); with
// `nesting`, its contents nest that many levels deep. Empty when compiling fails.
inline std::string CompileTopics(const std::string& folder, int topics, int nesting = 0) {
    const std::string command = std::string("sh '") + std::getenv("RELAYDESK_TOPICS_PROJECT") + "' " +
                                std::to_string(topics) + " '" + folder + "' " + std::to_string(nesting) + " && cd '" +
                                folder + "' && '" + std::getenv("RELAYDESK_CHMCMD") +
                                "' --verbosity 0 topics.hhp >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    return folder + "/Topics.chm";
}

}  // namespace relaydesk::viewer::testing
