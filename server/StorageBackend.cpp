/*
 * Masks secrets in a storage address so it can be shown, and picks the backend from the address
 * prefix. Both paths rest on the same prefix test, so whatever is not a Postgres URL is opened as
 * SQLite and is returned unmasked.
 */
#include "server/StorageBackend.h"

namespace capsa::server {

bool IsPostgresAddress(const std::string& address) {
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::string MaskedAddress(const std::string& address) {
    if (!IsPostgresAddress(address)) return address;
    std::string out = address;
    const size_t authority = out.find("://") + 3;
    const size_t query = out.find('?', authority);
    // user:password@host: the last '@' before the query ends the user part (a password
    // may hold an unescaped '@' or '/').
    const size_t at = out.rfind('@', query == std::string::npos ? std::string::npos : query);
    if (at != std::string::npos && at >= authority) {
        const size_t colon = out.find(':', authority);
        if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=secret&...
    for (size_t from = out.find('?'); from != std::string::npos;) {
        const size_t key = out.find("password=", from);
        if (key == std::string::npos) break;
        // Only a whole parameter name counts, so sslpassword= is stepped over. The search resumes
        // after the three mask characters.
        const bool startsKey = out[key - 1] == '?' || out[key - 1] == '&';
        const size_t value = key + 9;
        const size_t end = std::min(out.find('&', value), out.size());
        if (startsKey) out.replace(value, end - value, "***");
        from = startsKey ? value + 3 : value;
    }
    return out;
}

std::unique_ptr<StorageBackend> OpenStorageBackend(const std::string& address) {
    return IsPostgresAddress(address) ? OpenPostgresBackend(address) : OpenSqliteBackend(address);
}

} // namespace capsa::server
