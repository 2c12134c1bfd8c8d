// Player tokens: the secret a connection presents to write as a player id that has
// been claimed. Only the SHA-256 of a token is ever stored.
#pragma once

#include <string>
#include <string_view>

namespace capsa::server {

constexpr size_t PlayerTokenLength = 43;   // 256 bits in URL-safe base64, no padding

// A fresh token from the system's cryptographic random source.
std::string NewPlayerToken();
// Hex SHA-256 of the token.
std::string HashPlayerToken(std::string_view token);
// PlayerTokenLength characters of A-Z a-z 0-9 - _.
bool IsWellFormedPlayerToken(std::string_view token);
// Equality that takes as long for any two strings of the same length.
bool SameDigest(std::string_view a, std::string_view b);

} // namespace capsa::server
