// A contents or index file of arbitrary bytes, in a Cyrillic help file's code page:
// it parses into a tree no deeper than the deepest level kept.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/HelpMarkup.h"
#include "viewer/TextDecoding.h"

using namespace relaydesk::viewer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string html = PageToUtf8(std::string(reinterpret_cast<const char*>(data), size), "CP1251");
    const std::vector<SitemapEntry> entries = ParseSitemap(html);
    // Walks the tree level by level: a level past the deepest kept is a fault.
    std::vector<const std::vector<SitemapEntry>*> level{&entries};
    for (int depth = 1; !level.empty(); ++depth) {
        if (depth > kDeepestSitemapLevel) std::abort();
        std::vector<const std::vector<SitemapEntry>*> next;
        for (const auto* list : level) {
            for (const auto& entry : *list) {
                if (!entry.children.empty()) next.push_back(&entry.children);
            }
        }
        level = std::move(next);
    }
    return 0;
}
