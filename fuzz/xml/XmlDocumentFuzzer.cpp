// A document loaded from arbitrary bytes (a server's reply): loading answers whether it
// is one document, the same way every time; every element found by the names the bytes
// hold answers its name, its texts (the UTF-8 one well-formed) and its child nodes, down
// to the bottom of the tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Charset.h"
#include "platform/xml/XmlDocument.h"

using namespace relaydesk;

namespace {

// Up to eight names that follow a '<' in the bytes.
std::vector<std::string> namesIn(std::string_view bytes) {
    std::vector<std::string> names;
    for (size_t at = bytes.find('<'); at != std::string_view::npos && names.size() < 8; at = bytes.find('<', at + 1)) {
        size_t end = at + 1;
        while (end < bytes.size() && end - at < 32 && std::string_view(" \t\r\n/>=<'\"").find(bytes[end]) == std::string_view::npos) {
            ++end;
        }
        if (end > at + 1) names.emplace_back(bytes.substr(at + 1, end - at - 1));
    }
    return names;
}

void check(const xml::Node& node) {
    std::vector<xml::Node> pending{node};
    while (!pending.empty()) {
        const xml::Node n = pending.back();
        pending.pop_back();
        n.NodeName();
        n.Text();
        if (!text::IsUtf8(n.Text(xml::TextForm::kUtf8))) std::abort();
        for (const xml::Node& child : n.ChildNodes()) pending.push_back(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    xml::Document document;
    const bool loaded = document.LoadXML(bytes);
    if (loaded == document.IsEmpty()) std::abort();
    xml::Document again;
    if (again.LoadXML(bytes) != loaded) std::abort();
    if (!loaded) return 0;
    for (const std::string& name : namesIn(bytes)) {
        const xml::NodeList elements = document.GetElementsByTagName(name);
        if (!elements.Length()) continue;
        if (elements.Item(0).NodeName() != name) std::abort();
        check(elements.Item(0));
    }
    return 0;
}
