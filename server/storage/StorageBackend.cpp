#include "server/storage/StorageBackend.h"

#include <algorithm>

namespace capsa::server {

namespace {

// Where the passwords of a postgresql:// URL stand: (offset, length), in order.
std::vector<std::pair<size_t, size_t>> SecretSpans(const std::string& url) {
    std::vector<std::pair<size_t, size_t>> spans;
    const size_t authority = url.find("://") + 3;
    const size_t query = url.find('?', authority);
    // user:password@host: the last '@' before the query ends the user part (a password
    // may hold an unescaped '@' or '/').
    const size_t at = url.rfind('@', query);
    if (at != std::string::npos && at >= authority) {
        const size_t colon = url.find(':', authority);
        if (colon < at) spans.emplace_back(colon + 1, at - colon - 1);
    }
    // ...?password=secret&...
    for (size_t key = query; key != std::string::npos; key = url.find("password=", key + 1)) {
        if (key == query) continue;
        if (url[key - 1] != '?' && url[key - 1] != '&') continue;
        const size_t value = key + 9;
        spans.emplace_back(value, std::min(url.find('&', value), url.size()) - value);
    }
    return spans;
}

} // namespace

bool IsPostgresAddress(const std::string& address) {
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::string MaskedAddress(const std::string& address) {
    if (!IsPostgresAddress(address)) return address;
    std::string out = address;
    auto spans = SecretSpans(address);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) out.replace(it->first, it->second, "***");
    return out;
}

std::string HideSecrets(std::string text, const std::string& address) {
    if (!IsPostgresAddress(address)) return text;
    for (const auto& [offset, length] : SecretSpans(address)) {
        if (length == 0) continue;
        const std::string secret = address.substr(offset, length);
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

RankColumns RankColumns::Of(const Json& record) {
    RankColumns c;
    c.FbId = record.at("FbId").get<std::string>();
    const RankEntry e = RankEntry::From(record, 0);
    c.Keys = e.Keys;
    c.IsChallenge = e.IsChallenge ? 1 : 0;
    if (auto one = record.find("OneId"); one != record.end() && one->is_string()) c.OneId = one->get<std::string>();
    return c;
}

std::unique_ptr<StorageBackend> OpenStorageBackend(const std::string& address) {
    return IsPostgresAddress(address) ? OpenPostgresBackend(address) : OpenSqliteBackend(address);
}

} // namespace capsa::server
