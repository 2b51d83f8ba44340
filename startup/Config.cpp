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

// The vendor's public key from the document, unless one is known already (the key
// built into the program wins). A missing element is no failure.
void ReadPublicKey(Application& app, const xml::Document& document) {
    if (!app.VendorPublicKey.empty()) return;
    if (xml::Node node = document.SelectSingleNode("//PUBLICKEY")) app.VendorPublicKey = node.Text();
}

}  // namespace

void GetConfig(Application& app) {
    try {
        xml::Document document;
        app.License = ReadRegValue(app.Registry(), registry::HKEY_CURRENT_USER, kLicenseKey, "License");
        LoadConfiguration(app, app.License, document);
        ReadPublicKey(app, document);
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
        ReadPublicKey(app, document);
        if (xml::Node node = document.SelectSingleNode("//SERVERURL")) app.ServerURL = node.Text();
        if (xml::Node node = document.SelectSingleNode("//UPGRADEPAGE")) app.UpgradePage = node.Text();
        if (xml::Node node = document.SelectSingleNode("//PORT")) app.Port = PortFromText(node.Text());
    } catch (...) {
        // A missing or unusable configuration file leaves the settings as they are.
    }
}

}  // namespace relaydesk
