// relaydesk-reg: reads and changes the settings store from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tools/relaydesk-reg/RegTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    relaydesk::registry::RegistryStore store(relaydesk::registry::DefaultRegistryDirectory());
    return relaydesk::regtool::RunRegTool(arguments, store, std::cin, std::cout, std::cerr);
}
