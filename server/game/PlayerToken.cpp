/*
 * Makes player tokens from random bytes, checks the form of a token, and hashes and compares text.
 * The functions share no state.
 */
#include "server/game/PlayerToken.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

namespace capsa::server {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::string NewPlayerToken() {
    std::array<unsigned char, PlayerTokenLength> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a player token");
    std::string token(PlayerTokenLength, 'A');
    // The alphabet has 64 characters and 256 is a multiple of 64, so the low six bits pick each
    // character with equal chance. Byte 200 gives 200 & 63 = 8, the letter I.
    for (size_t i = 0; i < token.size(); ++i) token[i] = alphabet[bytes[i] & 63];
    return token;
}

std::string HashPlayerToken(std::string_view token) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest.data());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool IsWellFormedPlayerToken(std::string_view token) {
    if (token.size() != PlayerTokenLength) return false;
    for (char c : token) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool SameDigest(std::string_view a, std::string_view b) {
    // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace capsa::server
