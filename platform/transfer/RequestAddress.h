#pragma once
// The form in which an address goes on the wire. The windows compose request
// addresses by inserting values as they are ("?CompanyName=Smith & Sons&..."), so a
// "&" in a value still splits the query, as the server expects. Only the bytes that
// cannot stand in an HTTP request line at all are percent-encoded: the space, the
// control characters (0-31 and 127) and the bytes above 127. Every other byte, "%"
// included, is left as it is.
#include <string>
#include <string_view>

namespace relaydesk::transfer {

std::string EncodeRequestAddress(std::string_view address);

}  // namespace relaydesk::transfer
