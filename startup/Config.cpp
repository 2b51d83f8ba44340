#include "startup/Config.h"

#include <cmath>

#include "platform/xml/XmlDocument.h"
#include "startup/ElementText.h"
#include "startup/Helpers.h"
#include "startup/NumberText.h"
#include "startup/RegistrySettings.h"
#include "startup/StartupErrors.h"

namespace relaydesk {
namespace {

// The key GetConfig reads License from: the product key, named with a trailing "\".
constexpr const char* kLicenseKey = "Software\\Brightfold\\Quillmark\\";

// The PORT text as a 16-bit number: a fraction is rounded to the nearest integer (a
// half to the even one); no number is kTypeMismatch, outside -32768 to 32767 kOverflow.
std::int16_t PortFromText(const std::string& text) {
    auto number = NumberFromText(text);
    if (!number) throw RuntimeError(kTypeMismatch, "Type mismatch: PORT \"" + text + "\" is not a number", "GetConfig()");
    double rounded = std::nearbyint(*number);
    if (rounded < INT16_MIN || rounded > INT16_MAX)
        throw RuntimeError(kOverflow, "Overflow: PORT " + text + " is outside -32768 to 32767", "GetConfig()");
    return static_cast<std::int16_t>(rounded);
}

// Deciphers the configuration file with the key and loads it into the document. A
// deciphering failure comes back as a text that does not parse, leaving it empty.
void LoadConfiguration(Application& app, const std::string& key, xml::Document& document) {
    document.LoadXML(app.Cipher().ReadCipherFile(AppFilePath(app, kConfigFileName), key));
}

// The vendor's public keys from the document (every PUBLICKEY element: a vendor moving
// to a new key lists both), unless some are known already (the keys built into the
// program win). No element is no failure; a damaged key is kept as it is, so every
// check made with it fails and the window can say that the key is damaged.
void ReadPublicKeys(Application& app, const xml::Document& document) {
    if (!app.VendorPublicKeys.empty()) return;
    xml::NodeList keys = document.GetElementsByTagName("PUBLICKEY");
    for (std::size_t i = 0; i < keys.Length(); ++i) app.VendorPublicKeys.push_back(keys.Item(i).Text());
}

}  // namespace

void GetConfig(Application& app) {
    try {
        xml::Document document;
        app.License = ReadRegValue(app.Registry(), registry::kCurrentUser, kLicenseKey, "License");
        LoadConfiguration(app, app.License, document);
        ReadPublicKeys(app, document);
        // Each setting is stored as soon as it is read, so a failure keeps those before it.
        app.RegistryPath = ElementText(document, "REGISTRYPATH");
        app.ServerURL = ElementText(document, "SERVERURL");
        app.Port = PortFromText(ElementText(document, "PORT"));
        app.RegistrationPage = ElementText(document, "REGISTRATIONPAGE");
        app.UpgradePage = ElementText(document, "UPGRADEPAGE");
    } catch (...) {
        RuntimeError failure = CurrentFailure();
        try {
            app.UI().MessageBox(failure.description(), ui::kOkOnly, kApplicationTitle);
        } catch (...) {
            // The second box still reports the failure.
        }
        ShowError(app.UI(), "GetConfig()", failure.number(), failure.description());
    }
}

void ReadServerSettingsQuietly(Application& app) {
    try {
        xml::Document document;
        LoadConfiguration(app, app.License, document);
        ReadPublicKeys(app, document);
        if (xml::Node node = document.SelectSingleNode("//SERVERURL")) app.ServerURL = node.Text();
        if (xml::Node node = document.SelectSingleNode("//UPGRADEPAGE")) app.UpgradePage = node.Text();
        if (xml::Node node = document.SelectSingleNode("//PORT")) app.Port = PortFromText(node.Text());
    } catch (...) {
        // A missing or unusable configuration file leaves the settings as they are.
    }
}

}  // namespace relaydesk
