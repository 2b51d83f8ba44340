#pragma once
// The registry tests' fixture: a store of the test's own (see ScratchRegistry) and
// the two steps most tests take, writing one value and reading one back.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/ScratchRegistry.h"

namespace relaydesk::registry {

// True where the store is the system's registry (Windows): some answers there are the
// system's, which documents less than the Linux store promises.
#ifdef _WIN32
inline constexpr bool kSystemRegistry = true;
#else
inline constexpr bool kSystemRegistry = false;
#endif

inline std::string bytesOf(const char* text) { return std::string(text, std::strlen(text) + 1); }

class RegistryStoreTest : public ::testing::Test {
protected:
    // Creates the key and writes one value through the calls a caller uses.
    void put(HKEY root, const char* path, const char* name, DWORD type, const std::string& data) {
        HKEY key = 0;
        ASSERT_EQ(store.RegCreateKeyA(root, path, &key), kSuccess);
        ASSERT_EQ(store.RegSetValueExA(key, name, 0, type,
                                       reinterpret_cast<const BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size())),
                  kSuccess);
        ASSERT_EQ(store.RegCloseKey(key), kSuccess);
    }

    // The value's type and bytes as read through a store, or nothing with the result.
    static std::optional<std::pair<DWORD, std::string>> get(RegistryStore& from, HKEY root,
                                                            const char* path, const char* name,
                                                            LONG* failure = nullptr) {
        HKEY key = 0;
        LONG result = from.RegOpenKeyA(root, path, &key);
        if (result == kSuccess) {
            DWORD type = 0, length = 0;
            result = from.RegQueryValueExA(key, name, nullptr, &type, nullptr, &length);
            if (result == kSuccess) {
                std::string data(length, '\0');
                result = from.RegQueryValueExA(key, name, nullptr, &type,
                                               reinterpret_cast<BYTE*>(data.data()), &length);
                from.RegCloseKey(key);
                if (result == kSuccess) return std::make_pair(type, data.substr(0, length));
            }
            from.RegCloseKey(key);
        }
        if (failure) *failure = result;
        return std::nullopt;
    }

    std::optional<std::pair<DWORD, std::string>> get(HKEY root, const char* path, const char* name,
                                                     LONG* failure = nullptr) {
        return get(store, root, path, name, failure);
    }

    testing::ScratchRegistry scratch;
    RegistryStore store{scratch.directory()};
};

}  // namespace relaydesk::registry
