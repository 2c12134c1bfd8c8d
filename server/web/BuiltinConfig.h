// The game's built-in configuration document, compiled in from
// assets/config/config.json so capsa-server serves it with no file at hand.
#pragma once

#include <string_view>

namespace capsa::server {

std::string_view BuiltinConfigDocument();

} // namespace capsa::server
