#include "startup/RegistrySettings.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "startup/NumberText.h"

namespace relaydesk {

using namespace registry;

namespace {

constexpr DWORD kValueBufferSize = 2048;

std::string DwordText(const BYTE* data) {
    std::uint32_t number = data[0] + (data[1] << 8) + (data[2] << 16) + (std::uint32_t(data[3]) << 24);
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

std::string HexText(const BYTE* data, DWORD length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (DWORD i = 0; i < length; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

std::int32_t Int32FromText(const std::string& text) {
    auto number = NumberFromText(text);
    if (!number) return 0;
    double rounded = std::nearbyint(*number);
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(rounded);
}

std::string WebInstallKey(const std::string& productKey) { return productKey + "\\WebInstall"; }

// The values both modes read from the product key for the list requests.
void ReadRequestValues(Application& app) {
    auto& store = app.Registry();
    std::string webInstall = WebInstallKey(app.RegistryPath);
    app.CompanyName = ReadRegValue(store, kCurrentUser, webInstall, "CompanyName");
    app.UserName = ReadRegValue(store, kCurrentUser, webInstall, "UserName");
    app.ComponentsB = ReadRegValue(store, kCurrentUser, webInstall, "ComponentsB");
    app.ComponentsC = ReadRegValue(store, kCurrentUser, webInstall, "ComponentsC");
    app.ComponentsD = ReadRegValue(store, kCurrentUser, webInstall, "ComponentsD");
    app.AppVersion = ReadRegValue(store, kCurrentUser, app.RegistryPath, "Version");
}

}  // namespace

std::string ReadRegValue(RegistryStore& store, HKEY hive, const std::string& subKey, const std::string& valueName) {
    HKEY key = 0;
    store.RegOpenKeyA(hive, subKey.c_str(), &key);  // a failure leaves key 0, which the query refuses

    BYTE buffer[kValueBufferSize] = {};
    DWORD length = kValueBufferSize;
    DWORD type = 0;
    std::string text = "0";
    if (store.RegQueryValueExA(key, valueName.c_str(), nullptr, &type, buffer, &length) == kSuccess) {
        switch (type) {
            case kTypeDword:
                text = DwordText(buffer);
                break;
            case kTypeBinary:
                text = HexText(buffer, length);
                break;
            default:
                text.assign(reinterpret_cast<const char*>(buffer), length == 0 ? 0 : length - 1);
                break;
        }
    }
    store.RegCloseKey(key);
    return text;
}

void WriteRegValue(RegistryStore& store, HKEY hive, const std::string& subKey, const std::string& valueName,
                   DWORD valueType, const std::string& value) {
    HKEY key = 0;
    store.RegCreateKeyA(hive, subKey.c_str(), &key);
    if (valueType == kTypeDword) {
        std::int32_t number = Int32FromText(value);
        BYTE bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(static_cast<std::uint32_t>(number) >> (8 * i));
        store.RegSetValueExA(key, valueName.c_str(), 0, kTypeDword, bytes, sizeof bytes);
    } else if (valueType == kTypeString) {
        std::vector<BYTE> bytes(value.begin(), value.end());
        bytes.push_back(0);
        store.RegSetValueExA(key, valueName.c_str(), 0, kTypeString, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    store.RegFlushKey(key);
    store.RegCloseKey(key);
}

void GetSettings(Application& app) {
    auto& store = app.Registry();
    app.RegistryPath = kProductKey;
    app.RegistrationPage = ReadRegValue(store, kCurrentUser, WebInstallKey(app.RegistryPath), "RegistrationPage");
    app.License = ReadRegValue(store, kCurrentUser, app.RegistryPath, "License");
    ReadRequestValues(app);
}

void ReadProductSettingsQuietly(Application& app) {
    if (app.RegistryPath.empty()) return;
    ReadRequestValues(app);
}

}  // namespace relaydesk
