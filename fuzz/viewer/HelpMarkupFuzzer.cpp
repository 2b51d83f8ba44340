// A page of arbitrary bytes through the text decoding and the markup reader: its
// charset, its text as UTF-8, its title, searchable text, link names and the page
// without scripts. The decoded texts are well-formed UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/HelpMarkup.h"
#include "viewer/TextDecoding.h"

using namespace relaydesk::viewer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    DeclaredCharset(bytes);
    const std::string page = PageToUtf8(bytes, size % 2 == 0 ? "CP1252" : "CP932");
    if (!IsUtf8(page)) std::abort();
    for (const std::string& text : {TopicTitle(page), SearchableText(page), DecodeEntities(page)}) {
        if (!IsUtf8(text)) std::abort();
    }
    ParamValues(page, "Keyword");
    SplitNames(page);
    // Taking the scripts out leaves no <script> tag to show.
    const std::string shown = WithoutScripts(page);
    if (WithoutScripts(shown) != shown) std::abort();
    return 0;
}
