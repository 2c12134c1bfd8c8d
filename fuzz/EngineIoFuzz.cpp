// Engine.IO input as it comes off the wire: a WebSocket text frame, an HTTP long-polling
// body (text and "b"+base64 packets), the open packet's handshake and base64 itself.
// Whatever decodes must encode to something that decodes to the same again.
#include "engine/net/sio/Base64.h"
#include "engine/net/sio/EngineIoPacket.h"
#include "fuzz/FuzzCheck.h"

using namespace capsa::sio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = capsa::fuzz::AsText(data, size);

    if (auto packet = DecodeEioText(input)) {
        FUZZ_CHECK(!packet->Binary);
        FUZZ_CHECK(EncodeEioText(*packet) == input);
    }

    const EioPacket binary = DecodeEioBinaryFrame(input);
    FUZZ_CHECK(binary.Binary && binary.Type == EioType::Message && binary.Data == input);

    if (auto packets = DecodePollingPayload(input)) {
        FUZZ_CHECK(!packets->empty());
        // Base64 with stray low bits decodes but re-encodes canonically: compare packets.
        auto again = DecodePollingPayload(EncodePollingPayload(*packets));
        FUZZ_CHECK(again && *again == *packets);
    }

    if (auto bytes = Base64Decode(input)) {
        FUZZ_CHECK(bytes->size() == input.size() / 4 * 3 - (input.ends_with("==") ? 2 : input.ends_with("=") ? 1 : 0));
        FUZZ_CHECK(Base64Decode(Base64Encode(*bytes)) == bytes);
    }
    const std::string encoded = Base64Encode(input);
    FUZZ_CHECK(encoded.size() % 4 == 0 && Base64Decode(encoded) == std::string(input));

    if (auto h = DecodeHandshake(input)) {
        auto again = DecodeHandshake(EncodeHandshake(*h));
        FUZZ_CHECK(again);
        FUZZ_CHECK(again->Sid == h->Sid && again->Upgrades == h->Upgrades && again->PingInterval == h->PingInterval &&
                   again->PingTimeout == h->PingTimeout && again->MaxPayload == h->MaxPayload);
    }
    return 0;
}
