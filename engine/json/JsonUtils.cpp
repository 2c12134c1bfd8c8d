/*
 * Holds the parts of JSON reading and writing that do not depend on the record type: parsing text
 * into a tree, dumping a tree, converting numbers with range checks, and collecting warnings. The
 * header's templates walk a record's fields and call the Read functions for integer and float
 * members. A refused number comes back as false plus a problem text, which the templates hand to
 * Reader::Warn under the member's path. Once the record is read, FinishWarnings closes the list
 * and logs it.
 */
#include "engine/json/JsonUtils.h"

#include "engine/core/Assets.h"
#include "engine/core/Log.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>

namespace JsonRecordDetail {
namespace {

constexpr size_t MaxWarnings = 100;
constexpr size_t MaxErrorLength = 240;

// Limits the error text in bytes, since a parser message can quote part of the input. A cut text
// is 243 bytes long: 240 plus the dots.
std::string Shorten(std::string text) {
    if (text.size() > MaxErrorLength) {
        text.resize(MaxErrorLength);
        text += "...";
    }
    return text;
}

// Integer members accept integral numbers in [low, high]; 1e3 is an integer, 1.5 is not.
bool ReadInteger(const Json& value, int64_t low, int64_t high, std::string_view expected, int64_t& out,
                 std::string& problem) {
    // Must come before the signed test, because is_number_integer is also true for unsigned values
    // and a number above the int64_t maximum would turn negative there. No check against low is
    // needed, as both callers pass a negative one.
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(high)) {
            problem = "expected " + std::string(expected) + ", got " + value.dump() + " (out of range)";
            return false;
        }
        out = static_cast<int64_t>(u);
        return true;
    }
    if (value.is_number_integer()) {
        const auto i = value.get<int64_t>();
        if (i < low || i > high) {
            problem = "expected " + std::string(expected) + ", got " + value.dump() + " (out of range)";
            return false;
        }
        out = i;
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The finite test is needed besides trunc, because infinity equals its own truncation.
        if (!std::isfinite(d) || d != std::trunc(d)) {
            problem = "expected " + std::string(expected) + ", got the non-integer " + value.dump();
            return false;
        }
        // high + 1 as a double is exact for 32 bits and rounds to 2^63 for 64 bits.
        if (d < static_cast<double>(low) || d >= static_cast<double>(high) + 1.0) {
            problem = "expected " + std::string(expected) + ", got " + value.dump() + " (out of range)";
            return false;
        }
        // The cast is defined only because of the range check above. For 32 bits, 2147483647.0
        // passes and 2147483648.0 is refused.
        out = static_cast<int64_t>(d);
        return true;
    }
    problem = "expected " + std::string(expected) + ", got " + TypeName(value);
    return false;
}

}  // namespace

// Keeps the first MaxWarnings lines and only counts the rest, so a large array full of wrong
// elements cannot grow the list without limit.
void Reader::Warn(const std::string& path, std::string_view problem) {
    if (lines.size() >= MaxWarnings) {
        ++dropped;
        return;
    }
    lines.push_back(path + ": " + std::string(problem));
}

// With 130 bad members the result is 100 lines plus "and 30 more". The summary is pushed directly,
// since Warn would drop it at the cap. The lines are moved out at the end, so call this once per
// Reader.
std::vector<std::string> FinishWarnings(Reader& reader) {
    if (reader.dropped > 0)
        reader.lines.push_back("and " + std::to_string(reader.dropped) + " more members of the wrong type");
    for (const auto& line : reader.lines) Engine::Log::Warning("JSON " + line);
    return reader.TakeWarnings();
}

ParseOutcome ParseText(std::string_view text) {
    // Not derived from std::exception, so only its own handler below catches it and the message
    // can name the depth limit.
    struct TooDeep {};
    try {
        // The callback sees each container's depth before it is built, so a deep text is
        // refused before any deep tree exists.
        Json::parser_callback_t guard = [](int depth, Json::parse_event_t event, Json&) {
            // The outermost container has depth 0, so 64 nested arrays reach depth 63 and pass,
            // while the 65th arrives with depth 64 and is refused.
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
                depth >= MaxDepth)
                throw TooDeep{};
            return true;
        };
        // The last two arguments ask for exceptions on bad input and treat comments in the text as
        // syntax errors.
        Json tree = Json::parse(text.begin(), text.end(), guard, true, false);
        return {std::move(tree), {}};
    } catch (const TooDeep&) {
        return {std::nullopt, "nesting deeper than " + std::to_string(MaxDepth) + " levels"};
    } catch (const Json::parse_error& e) {
        return {std::nullopt, Shorten(std::string("not valid JSON: ") + e.what())};
    } catch (const std::exception& e) {
        return {std::nullopt, Shorten(std::string("cannot be read: ") + e.what())};
    }
}

std::optional<std::string> DumpCompact(const Json& tree) {
    try {
        // An indent of -1 gives a single line, and the false leaves non-ASCII characters as UTF-8
        // instead of escaping them.
        return tree.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::type_error&) {
        // Only invalid UTF-8 in a string gets here; keep the rest rather than lose it all.
        try {
            Engine::Log::Warning("JSON text had invalid UTF-8; written with replacement characters");
            return tree.dump(-1, ' ', false, Json::error_handler_t::replace);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Words the "got ..." half of a warning. Only numbers show their value; a string or container is
// named by kind, which keeps the line short.
std::string TypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "the number " + value.dump();
        default: return "a value of another kind";
    }
}

Json FloatToJson(float value) {
    if (!std::isfinite(value)) return Json(static_cast<double>(value));  // JSON has no form: written as null
    // The shortest text that reads back as this float, so 0.1f is written as 0.1.
    char buffer[32];
    // Starts as the plainly widened float and stays so if to_chars fails. Widening alone would
    // turn 0.1f into 0.10000000149011612; going through the short text "0.1" gives the double that
    // prints as 0.1.
    double wide = value;
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc()) std::from_chars(buffer, end, wide);
    return Json(wide);
}

// Reads into 64 bits and narrows only after the range check, so out keeps its old value on
// failure.
bool ReadInt32(const Json& value, int32_t& out, std::string& problem) {
    int64_t wide = 0;
    if (!ReadInteger(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                     "a 32-bit integer", wide, problem))
        return false;
    out = static_cast<int32_t>(wide);
    return true;
}

bool ReadInt64(const Json& value, int64_t& out, std::string& problem) {
    return ReadInteger(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                       "a 64-bit integer", out, problem);
}

bool ReadFloat(const Json& value, float& out, std::string& problem) {
    if (!value.is_number()) {
        problem = "expected a number, got " + TypeName(value);
        return false;
    }
    const double d = value.get<double>();
    // A finite double beyond the float range, such as 1e300, must not reach the cast below, whose
    // result would be undefined. Integers are accepted too, so 3 reads as 3.0f.
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(FLT_MAX)) {
        problem = "expected a number, got " + value.dump() + " (out of range)";
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

void LogFailure(std::string_view recordName, std::string_view error) {
    Engine::Log::Error("JSON " + std::string(recordName) + ": " + std::string(error));
}

}  // namespace JsonRecordDetail

// A missing resource and a failed read both come back as an empty optional; only the log tells
// them apart. ParserDataFromTxtFile turns either into a failed result.
std::optional<std::string> JsonUtils::ParserContentDataToText(std::string_view resourcePath) {
    try {
        auto text = Engine::Assets::ReadText(resourcePath);
        // Unsafe paths are already reported by the asset lookup.
        if (!text && Engine::Assets::IsSafeRelative(resourcePath))
            Engine::Log::Warning("Text resource not found: " + std::string(resourcePath));
        return text;
    } catch (const std::exception& e) {
        Engine::Log::Error("Text resource " + std::string(resourcePath) + " cannot be read: " + e.what());
        return std::nullopt;
    }
}
