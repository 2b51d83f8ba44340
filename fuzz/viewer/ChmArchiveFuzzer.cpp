// A whole help file of arbitrary bytes: it opens or is refused; when it opens, every
// stored file, setting, window type, context number, the contents, the index and a
// search read without harm, and a stored file read twice reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/ChmArchive.h"
#include "viewer/HelpCatalogue.h"

using namespace relaydesk::viewer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = ChmArchive::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (!archive) return 0;
    for (const auto& file : archive->Files()) {
        auto first = archive->Read(file);
        if (first && archive->Read(file) != first) std::abort();
    }
    for (const char* system : {"/#SYSTEM", "/#WINDOWS", "/#STRINGS", "/#IVB", "/#TOPICS", "/#URLSTR"}) {
        archive->Read(system);
    }
    archive->Window(archive->DefaultWindow());
    for (std::uint32_t context : {0u, 1u, 1001u, 2002u}) archive->TopicForContext(context);
    archive->Resolve(archive->DefaultTopic());
    HelpCatalogue catalogue(std::move(archive));
    catalogue.Contents();
    catalogue.Index();
    catalogue.Search("a*");
    catalogue.FindKeywords("a;b");
    return 0;
}
