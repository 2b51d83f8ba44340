#include "wizard/RequestAddress.h"

namespace relaydesk::wizard {
namespace {

std::string WithoutTrailingSpaces(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Components(const Application& app) {
    return app.ComponentsB + "." + app.ComponentsC + "." + app.ComponentsD;
}

}  // namespace

std::string UpgradeRequest(const Application& app) {
    return WithoutTrailingSpaces(app.UpgradePage + "?AppVersion=" + app.AppVersion + "&DBVersion=" +
                                 app.DBVersion + "&Components=" + Components(app));
}

std::string RegistrationRequest(const Application& app) {
    return WithoutTrailingSpaces(app.RegistrationPage + "?CompanyName=" + app.CompanyName + "&UserName=" +
                                 app.UserName + "&Components=" + Components(app));
}

}  // namespace relaydesk::wizard
