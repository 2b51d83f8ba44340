#include "help/HelpRegistry.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "help/PathText.h"
#include "platform/environment/Environment.h"

namespace relaydesk::help {

using namespace relaydesk::registry;

namespace {

constexpr DWORD kNameBufferSize = 2048;
constexpr std::size_t kExpansionField = 2048;

// Closes the key when the look-up ends, however it ends.
class OpenKey {
public:
    OpenKey(RegistryStore& store, HKEY key) : store_(store), key_(key) {}
    ~OpenKey() { store_.RegCloseKey(key_); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

private:
    RegistryStore& store_;
    HKEY key_;
};

// The expanded text in a field of `width` characters filled with spaces: the text, its
// NUL, then the rest of the spaces. A text too long for the field leaves only spaces.
std::string ExpandIntoField(const std::string& text, std::size_t width) {
    std::string field(width, ' ');
    environment::ExpandReferencesInto(text.c_str(), field.data(), static_cast<std::uint32_t>(width));
    return field;
}

}  // namespace

HKEY GetHiveHandle(const std::string& hive) {
    std::string upper = hive;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "HKCU") return kCurrentUser;
    if (upper == "HKLM") return kLocalMachine;
    if (upper == "HKU") return kUsers;
    if (upper == "HKDD") return kDynData;
    if (upper == "HKCC") return kCurrentConfig;
    if (upper == "HKCR") return kClassesRoot;
    return 0;
}

RegistryValue GetRegistryValue(RegistryStore& store, const std::string& hive, const std::string& keyPath,
                               const std::string& valueName) {
    RegistryValue record;
    HKEY root = GetHiveHandle(hive);
    if (root == 0) return record;
    HKEY key = 0;
    if (store.RegOpenKeyExA(root, keyPath.c_str(), 0, kKeyQueryValue, &key) != kSuccess) return record;
    OpenKey closer(store, key);

    for (DWORD index = 0;; ++index) {
        char name[kNameBufferSize];
        DWORD nameLength = kNameBufferSize;
        DWORD type = 0;
        DWORD dataSize = 0;
        if (store.RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, &dataSize) !=
            kSuccess) {
            return record;  // the values are exhausted
        }
        if (type != kTypeString && type != kTypeExpandString) continue;
        std::string enumerated(name, nameLength);
        if (!EqualIgnoringCase(enumerated, valueName)) continue;

        record.name = valueName;
        std::vector<BYTE> data(dataSize);
        DWORD readSize = dataSize;
        if (store.RegQueryValueExA(key, enumerated.c_str(), nullptr, &type, data.data(), &readSize) !=
            kSuccess) {
            return record;
        }
        std::string stored(reinterpret_cast<const char*>(data.data()), readSize);
        if (type == kTypeExpandString) {
            stored = ExpandIntoField(stored.substr(0, stored.find('\0')), kExpansionField);
        }
        record.text = enumerated + "=" + stored + "\r";
        return record;
    }
}

}  // namespace relaydesk::help
