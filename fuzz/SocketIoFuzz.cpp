// One connection's Socket.IO messages through the decoder, attachments included. The
// input is a list of Engine.IO messages split at 0x1f; one that starts with 0x01 is a
// binary message (the rest of it), any other a text one. Every packet that comes out
// must encode and decode to the same packet.
#include "engine/net/sio/SocketIoPacket.h"
#include "fuzz/FuzzCheck.h"

using namespace capsa::sio;

namespace {

bool SamePacket(const SioPacket& a, const SioPacket& b) {
    // dump() folds what JSON text cannot hold (a number parsed as infinity prints as
    // null), exactly as it would on the way out to a client.
    return a.Nsp == b.Nsp && a.Id == b.Id && a.Data.has_value() == b.Data.has_value() &&
           (!a.Data || a.Data->dump() == b.Data->dump());
}

void CheckRoundTrip(const SioPacket& packet) {
    const EncodedSio encoded = EncodeSio(packet);
    SioDecoder decoder;
    SioPacket again;
    auto r = decoder.FeedText(encoded.Text, again);
    for (const auto& attachment : encoded.Attachments) {
        FUZZ_CHECK(r == SioDecoder::Result::Pending);
        r = decoder.FeedBinary(attachment, again);
    }
    FUZZ_CHECK(r == SioDecoder::Result::Packet);
    FUZZ_CHECK(!decoder.AwaitingAttachments());
    FUZZ_CHECK(SamePacket(packet, again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = capsa::fuzz::AsText(data, size);

    // The standalone decoder (no attachments) reads a packet as the stream decoder does.
    if (auto standalone = DecodeSioText(input)) {
        SioDecoder fresh;
        SioPacket streamed;
        if (fresh.FeedText(input, streamed) == SioDecoder::Result::Packet) FUZZ_CHECK(SamePacket(*standalone, streamed));
    }

    SioDecoder decoder({.MaxDepth = 16, .MaxAttachments = 4});
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\x1f', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view message = input.substr(start, end - start);
        start = end + 1;

        SioPacket packet;
        const bool binary = !message.empty() && message[0] == '\x01';
        const bool wasPending = decoder.AwaitingAttachments();
        auto r = binary ? decoder.FeedBinary(message.substr(1), packet) : decoder.FeedText(message, packet);
        if (binary && !wasPending) FUZZ_CHECK(r == SioDecoder::Result::Error);
        if (!binary && wasPending) FUZZ_CHECK(r == SioDecoder::Result::Error);
        if (r == SioDecoder::Result::Error) {
            // A connection that sent a bad packet is closed: nothing after it is read.
            break;
        }
        FUZZ_CHECK((r == SioDecoder::Result::Pending) == decoder.AwaitingAttachments());
        if (r == SioDecoder::Result::Packet) CheckRoundTrip(packet);
    }
    return 0;
}
