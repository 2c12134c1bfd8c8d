/*
 * Checks client JSON and rebuilds it, so that later code works on a fresh object instead of the
 * body received. Small readers fetch one member each and return an empty optional on a wrong type
 * or size; the sanitizers stop at such a failure and otherwise copy the checked values into a new
 * ordered object, which drops unlisted members. Room strings take a separate path, split into
 * fields and checked piece by piece. Nothing here keeps state between calls.
 */
#include "server/game/Validation.h"

#include <charconv>
#include <limits>

namespace capsa::server {

namespace {

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Has two kinds of nothing: a missing or null member succeeds and holds a JSON null, while an
// empty optional means the member has the wrong type or is too long. Callers must test the
// optional, not the value in it.
std::optional<Json> NullableString(const Json& obj, const char* key, size_t maxLength) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return Json(nullptr);
    if (!it->is_string() || Utf8Length(it->get_ref<const std::string&>()) > maxLength) return std::nullopt;
    return *it;
}

// A missing or null record still yields every listed field, each as 0, so readers of the result
// need no presence checks. One bad field refuses the whole record.
std::optional<Json> IntRecord(const Json& obj, const char* key, std::initializer_list<const char*> fields) {
    Json out = Json::object();
    auto it = obj.find(key);
    if (it != obj.end() && !it->is_null() && !it->is_object()) return std::nullopt;
    for (const char* f : fields) {
        std::optional<int> v = 0;
        if (it != obj.end() && it->is_object()) v = ReadInt(*it, f, 0);
        if (!v) return std::nullopt;
        out[f] = *v;
    }
    return out;
}

} // namespace

size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so the two bytes C3 A9
    // count as 1. Limits built on this count characters, and the byte length can be larger.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool IsRoomCode(std::string_view text) { return text.size() == 6 && AllDigits(text); }

std::optional<RoomString> ParseRoomString(std::string_view text) {
    std::string_view parts[6];
    size_t count = 0;
    size_t start = 0;
    while (true) {
        size_t end = text.find('_', start);
        // Tested before the store, so a seventh piece never writes past the array. It also means
        // an id containing an underscore is refused: "r_a_b_20_1_2_123456" splits into seven.
        if (count == 6) return std::nullopt;
        parts[count++] = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (count != 6 || parts[0] != "r" || parts[4] != "2") return std::nullopt;
    if (parts[1].empty() || Utf8Length(parts[1]) > MaxIdLength) return std::nullopt;
    if (!AllDigits(parts[2]) || parts[2].size() > 4 || !AllDigits(parts[3]) || parts[3].size() != 1) return std::nullopt;
    if (!IsRoomCode(parts[5])) return std::nullopt;
    RoomString r;
    // The result needs no check: one to four digits were required above, so the value is at most
    // 9999. Leading zeros pass, and "0020" reads as 20.
    std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), r.Monsters);
    r.Mode = parts[3][0] - '0';
    if (r.Monsters < MinMonsters || r.Monsters > MaxMonsters || r.Mode > 2) return std::nullopt;
    // The parts are only views into the caller's text; assign copies them, so the result may
    // outlive it.
    r.FbId.assign(parts[1]);
    r.Code.assign(parts[5]);
    return r;
}

std::optional<std::string> ReadString(const Json& obj, const char* key, size_t maxLength, bool allowNull) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        if (allowNull) return std::string();
        return std::nullopt;
    }
    if (!it->is_string()) return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    if (Utf8Length(s) > maxLength) return std::nullopt;
    return s;
}

// The fallback covers a missing or null member only. A string, or a number such as 2.0, fails even
// when a fallback is given.
std::optional<int> ReadInt(const Json& obj, const char* key, std::optional<int> fallback) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    // Large unsigned values need their own branch: read as int64_t, 18446744073709551615 would
    // turn into -1 and pass the range check below.
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(v);
    }
    if (!it->is_number_integer()) return std::nullopt;
    auto v = it->get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<Json> SanitizeRoomPlayer(const Json& player, const std::string& socketId) {
    if (!player.is_object()) return std::nullopt;
    auto fbId = ReadString(player, "FbId", MaxIdLength, false);
    if (!fbId || fbId->empty()) return std::nullopt;
    auto name = NullableString(player, "Username", MaxIdLength);
    auto country = NullableString(player, "CountryCode", MaxIdLength);
    if (!name || !country) return std::nullopt;
    Json out = Json::object();
    out["FbId"] = *fbId;
    out["Username"] = *name;
    out["CountryCode"] = *country;
    out["SocketId"] = socketId;
    return out;
}

std::optional<Json> SanitizeChatMessage(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    auto fbId = ReadString(body, "FbId", MaxIdLength, false);
    auto name = NullableString(body, "UserName", MaxIdLength);
    auto message = ReadString(body, "Message", MaxChatLength, false);
    auto emotion = ReadInt(body, "EmotionId", -1);
    auto type = ReadInt(body, "Type", 0);
    auto country = NullableString(body, "CountryCode", MaxIdLength);
    // With the defaults above, a body holding just FbId "a" and Message "hi" passes as Type 0 with
    // EmotionId -1 and null names. An empty message is refused for either type.
    if (!fbId || fbId->empty() || !name || !message || message->empty() || !emotion || !type || !country)
        return std::nullopt;
    // Type 4 is the server's own arena notice; clients send text (0) and emoji (1).
    if (*type != 0 && *type != 1) return std::nullopt;
    Json out = Json::object();
    out["FbId"] = *fbId;
    out["UserName"] = *name;
    out["Message"] = *message;
    out["EmotionId"] = *emotion;
    out["Type"] = *type;
    out["Data"] = 0;
    out["RoomId"] = nullptr;
    out["CountryCode"] = *country;
    return out;
}

std::optional<Json> SanitizePlayerData(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    Json out = Json::object();
    auto id = ReadInt(body, "Id", 0);
    auto fbId = ReadString(body, "FbId", MaxIdLength, false);
    if (!id || !fbId || fbId->empty()) return std::nullopt;
    out["Id"] = *id;
    out["FbId"] = *fbId;
    for (const char* key : {"Username", "CountryCode", "CountryName", "OneId"}) {
        auto v = NullableString(body, key, MaxIdLength);
        if (!v) return std::nullopt;
        out[key] = *v;
    }
    // Missing or null counts as false, but a value of another type, such as 1, refuses the whole
    // body.
    auto challenge = body.find("IsChallenge");
    if (challenge != body.end() && !challenge->is_null() && !challenge->is_boolean()) return std::nullopt;
    out["IsChallenge"] = challenge != body.end() && challenge->is_boolean() && challenge->get<bool>();
    for (const char* key : {"ModeEasy", "ModeNormal", "ModeHard"}) {
        auto rec = IntRecord(body, key, {"Level", "Time", "Score"});
        if (!rec) return std::nullopt;
        out[key] = std::move(*rec);
    }
    auto ch = IntRecord(body, "ModeChallenge", {"Win", "Lose", "Star", "Coin"});
    if (!ch) return std::nullopt;
    out["ModeChallenge"] = std::move(*ch);
    Json skins = Json::array();
    if (auto it = body.find("Skins"); it != body.end() && !it->is_null()) {
        // The size is checked before any element is read, so 64 entries pass and 65 are refused.
        // Order and duplicates are kept.
        if (!it->is_array() || it->size() > MaxSkins) return std::nullopt;
        for (const auto& s : *it) {
            if (!s.is_number_integer()) return std::nullopt;
            auto v = s.get<int64_t>();
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
            skins.push_back(v);
        }
    }
    out["Skins"] = std::move(skins);
    return out;
}

std::optional<int> ReadRankMode(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    // No fallback is given, so a missing or null mode is refused rather than read as 0.
    auto mode = ReadInt(body, "mode");
    if (!mode || *mode < 0 || *mode > 3) return std::nullopt;
    return mode;
}

} // namespace capsa::server
