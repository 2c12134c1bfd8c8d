// The fast path for small, flat Socket.IO events: read and written as text, without a
// JSON tree, when they come in the one spelling a client of ours sends. Anything else is
// left to the full decoder (SocketIoPacket.h), which judges it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace capsa::sio {

// The arguments array (`["name",...]`) of a main-namespace EVENT without an ack id
// (`2[...`); none for every other packet.
std::optional<std::string_view> PlainEventArgs(std::string_view text);

// `["<name>",{"<textKey>":"<text>","<intKey>":<int>}]` exactly: no spaces, no escapes in
// the text (printable ASCII only), the integer in plain form and within int. The shape's
// fixed parts are put together once, so that a read is two compares and a scan.
struct TextIntEvent {
    std::string_view Text;
    int Value = 0;
};
class TextIntEventShape {
public:
    TextIntEventShape(std::string_view name, std::string_view textKey, std::string_view intKey);
    std::optional<TextIntEvent> Read(std::string_view args) const;

private:
    std::string head;     // ["<name>",{"<textKey>":"
    std::string middle;   // ","<intKey>":
};

// `2["<name>",{"<textKey>":"<text>"[,"<intKey>":<value>]}]`; none when the text would
// need escaping (the caller then encodes through the JSON writer). `name` and the keys
// are the caller's own constants and are not escaped.
std::optional<std::string> WriteTextIntEvent(std::string_view name, std::string_view textKey, std::string_view text,
                                             std::string_view intKey = {}, int value = 0);

} // namespace capsa::sio
