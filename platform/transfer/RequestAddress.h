#pragma once
// The form in which an address goes on the wire. The windows compose request
// addresses by inserting values as they are ("?CompanyName=Smith & Sons&..."), so a
// "&" in a value still splits the query, as the server expects. Only the bytes that
// cannot stand in an HTTP request line at all are percent-encoded: the space, the
// control characters (0-31 and 127) and the bytes above 127, and "#": the windows never
// mean a fragment, and a "#" in a value (a company called "Smith #2") would otherwise
// cut the request there, so that the values after it are never sent. Every other byte,
// "%" included, is left as it is.
#include <string>
#include <string_view>

namespace relaydesk::transfer {

std::string EncodeRequestAddress(std::string_view address);

// Whether the address names its scheme, "http://" or "https://" (in any case). An
// address without one is refused before anything is sent: the HTTP client would guess
// a host from it ("0" is 0.0.0.0, this machine) and send the values there.
bool NamesWebScheme(std::string_view address);

}  // namespace relaydesk::transfer
