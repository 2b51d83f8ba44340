// ParseRegFile on arbitrary bytes: it gives keys or throws RegFileError, nothing else.
// Whatever keys it gives, FormatRegFile writes a file that reads back to the same keys.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/relaydesk-reg/RegFile.h"

using namespace relaydesk::regtool;

namespace {

bool same(const std::vector<RegFileKey>& a, const std::vector<RegFileKey>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].path.root != b[i].path.root || a[i].path.subKey != b[i].path.subKey ||
            a[i].remove != b[i].remove || a[i].values.size() != b[i].values.size()) {
            return false;
        }
        for (std::size_t k = 0; k < a[i].values.size(); ++k) {
            const RegFileValue& x = a[i].values[k];
            const RegFileValue& y = b[i].values[k];
            if (x.name != y.name || x.remove != y.remove || (!x.remove && (x.type != y.type || x.data != y.data))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<RegFileKey> keys;
    try {
        keys = ParseRegFile(bytes);
    } catch (const RegFileError&) {
        return 0;
    }
    // Key lines cannot hold a line break, so whatever was read can be written.
    std::vector<RegFileKey> again = ParseRegFile(FormatRegFile(keys));
    if (!same(keys, again)) std::abort();
    return 0;
}
