#pragma once
// The vendor's web site and support address, named in the "Cannot Connect" boxes.
namespace relaydesk::wizard {

inline constexpr const char* kVendorWebSite = "www.brightfold.example";
inline constexpr const char* kSupportAddress = "support@brightfold.example";

}  // namespace relaydesk::wizard
