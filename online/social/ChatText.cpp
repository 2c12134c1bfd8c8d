/*
 * Decodes chat bytes by hand to check that they are well-formed UTF-8, counts code points, strips
 * outer whitespace and picks the message that explains why a line cannot go out. Refusal validates
 * before it counts, because Length is only meaningful on valid text.
 */
#include "online/social/ChatText.h"

#include <cstdint>

namespace Online {

bool ChatText::IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so it must lie inside the text before the
        // loop reads it.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<uint8_t>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six low bits: C3 97 starts with 3, then 3 * 64 + 0x17
            // gives 0xD7, above the two-byte minimum of 0x80.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode's end are not text.
        static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

size_t ChatText::Length(std::string_view text) {
    size_t n = 0;
    for (char ch : text)
        if ((static_cast<uint8_t>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

std::string ChatText::Trimmed(std::string_view text) {
    const char* space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    // Text that is empty or all whitespace ends here, so the second search always finds a
    // character.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> ChatText::Refusal(std::string_view text) {
    if (!IsValidUtf8(text)) return std::string(NotTextText);
    if (Length(text) > MaxChatLength) return std::string(TooLongText);
    return std::nullopt;
}

}  // namespace Online
