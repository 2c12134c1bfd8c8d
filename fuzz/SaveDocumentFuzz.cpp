// The player's saved document as the loading screen reads it: stored text to the
// document, the document to text again. A document that loads must write, and what it
// writes must load, without warnings, to the same document and the same text.
#include "engine/core/Log.h"
#include "engine/json/JsonUtils.h"
#include "fuzz/FuzzCheck.h"
#include "playerdata/SaveRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Log::SetConsoleLevel("off"), true);
    (void)quiet;

    auto loaded = JsonUtils::ParserDataFromJsonString<Player::VeskConfig>(capsa::fuzz::AsText(data, size));
    if (!loaded.ok()) return 0;

    const std::string text = JsonUtils::ExportDataString(loaded.value());
    FUZZ_CHECK(!text.empty());
    auto again = JsonUtils::ParserDataFromJsonString<Player::VeskConfig>(text);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.warnings().empty());
    FUZZ_CHECK(again.value() == loaded.value());
    FUZZ_CHECK(JsonUtils::ExportDataString(again.value()) == text);
    return 0;
}
