// The configuration document: the server's check before it serves one (a JSON object
// within the nesting limit) and the game's reading of it into its records. Accepted text
// must dump to text that is accepted as the same.
#include "engine/core/Log.h"
#include "engine/json/JsonUtils.h"
#include "engine/net/sio/JsonLimits.h"
#include "fuzz/FuzzCheck.h"
#include "services/remote/VeskRespone.h"

namespace {

// Nesting of a parsed tree, counted the way the depth guard counts it.
int Depth(const nlohmann::ordered_json& j) {
    int deepest = 0;
    if (j.is_array() || j.is_object())
        for (const auto& child : j) deepest = std::max(deepest, Depth(child));
    return (j.is_array() || j.is_object()) ? deepest + 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Log::SetConsoleLevel("off"), true);
    (void)quiet;
    const std::string_view input = capsa::fuzz::AsText(data, size);
    using capsa::sio::DefaultMaxJsonDepth;

    auto parsed = capsa::sio::ParseJsonLimited(input);
    // The guard must agree with the parser: nothing well formed within the limit refused.
    // (Checked only for short input: the unguarded parse is what the guard protects from.
    // nlohmann takes a NUL for the end of the text, which the guard refuses on purpose.)
    if (!parsed && input.size() <= 512 && input.find('\0') == std::string_view::npos) {
        auto plain = nlohmann::ordered_json::parse(input, nullptr, false);
        if (!plain.is_discarded()) FUZZ_CHECK(Depth(plain) > DefaultMaxJsonDepth);
    }
    if (parsed) {
        FUZZ_CHECK(Depth(*parsed) <= DefaultMaxJsonDepth);
        const std::string text = parsed->dump();
        auto again = capsa::sio::ParseJsonLimited(text);
        FUZZ_CHECK(again && again->dump() == text);
    }

    if (auto config = JsonUtils::ParserDataFromJsonString<VeskGame::Config>(input); config.ok()) {
        const std::string text = JsonUtils::ExportDataString(config.value());
        FUZZ_CHECK(!text.empty());
        auto again = JsonUtils::ParserDataFromJsonString<VeskGame::Config>(text);
        FUZZ_CHECK(again.ok() && again.warnings().empty());
        FUZZ_CHECK(JsonUtils::ExportDataString(again.value()) == text);
    }
    return 0;
}
