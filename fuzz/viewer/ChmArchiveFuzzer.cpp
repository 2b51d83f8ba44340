// A whole help file of arbitrary bytes: it opens or is refused; when it opens, every
// stored file (twice: the second read goes back to a reset point of the compressed
// data), setting, window type, context number, the contents, the index and a search
// read without harm. A damaged file's reads need not agree: data reached from the file
// before it may unpack where a damaged reset point does not.
#include <cstdint>
#include <string>

#include "viewer/ChmArchive.h"
#include "viewer/HelpCatalogue.h"

using namespace relaydesk::viewer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = ChmArchive::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (!archive) return 0;
    for (const auto& file : archive->Files()) {
        archive->Read(file);
        archive->Read(file);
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
