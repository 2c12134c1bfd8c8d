// Standard base64 (RFC 4648, with padding): Engine.IO carries binary packets over
// HTTP long-polling as "b" + base64 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace capsa::sio {

std::string Base64Encode(std::string_view bytes);
// Empty optional when the text is not valid padded base64.
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace capsa::sio
