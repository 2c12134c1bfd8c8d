// JSON text to plain records and back, in the save document's form: members in declaration
// order, compact text, null for absent strings and records, integers in plain decimal.
// Reading matches members by name; missing members keep their defaults, unknown ones are
// skipped, and a member of the wrong type keeps its default with a warning. Text that is not
// JSON, or not an object, is a failure the caller sees; no exception leaves these functions.
//
// A record is a plain struct followed, in the same namespace, by its field list:
//
//     struct ModeConfig { int Level = 0; int Time = 0; int Score = 0; };
//     CAPSA_JSON_RECORD(ModeConfig, Level, Time, Score)
//
// Field types: bool, int32_t, int64_t, float, double, std::string, std::optional<T>, records,
// std::vector<T>, std::map<std::string, T> and raw nlohmann::ordered_json.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// The result of reading a record: the value, or why there is none. Warnings list members that
// kept their defaults because they had the wrong type.
template <class T>
class JsonResult {
public:
    static JsonResult Success(T value, std::vector<std::string> warnings = {}) {
        JsonResult r;
        r.content = std::move(value);
        r.warningLines = std::move(warnings);
        return r;
    }
    static JsonResult Failure(std::string error) {
        JsonResult r;
        r.errorText = std::move(error);
        return r;
    }

    bool ok() const { return content.has_value(); }
    explicit operator bool() const { return ok(); }

    // Asking a failed result for its value is a programming error, never a default record.
    const T& value() const& { return *checked(); }
    T& value() & { return *checked(); }
    T&& value() && { return std::move(*checked()); }
    T value_or(T fallback) const { return ok() ? *content : std::move(fallback); }

    const std::string& error() const { return errorText; }
    const std::vector<std::string>& warnings() const { return warningLines; }

private:
    JsonResult() = default;
    const std::optional<T>& checked() const {
        if (!content) std::abort();
        return content;
    }
    std::optional<T>& checked() {
        if (!content) std::abort();
        return content;
    }

    std::optional<T> content;
    std::string errorText;
    std::vector<std::string> warningLines;
};

namespace JsonRecordDetail {

using Json = nlohmann::ordered_json;

// Containers nested deeper than this are refused while parsing: copying and dumping a tree
// recurse once per level.
inline constexpr int MaxDepth = 64;

template <class Owner, class Member>
struct Field {
    const char* Name;
    Member Owner::*Pointer;
};

template <class T>
concept Record = requires(const T* p) {
    CapsaJsonFields(p);
    CapsaJsonRecordName(p);
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

// Collects warning lines while a record is read.
class Reader {
public:
    void Warn(const std::string& path, std::string_view problem);
    std::vector<std::string> TakeWarnings() { return std::move(lines); }

private:
    std::vector<std::string> lines;
    int dropped = 0;
    friend std::vector<std::string> FinishWarnings(Reader& reader);
};

// Caps the list, adds a summary line for the rest and writes every kept line to the log.
std::vector<std::string> FinishWarnings(Reader& reader);

// Text to a tree; on failure the error says why.
struct ParseOutcome {
    std::optional<Json> Value;
    std::string Error;
};
ParseOutcome ParseText(std::string_view text);

// Compact dump; an empty optional when the tree cannot be written.
std::optional<std::string> DumpCompact(const Json& tree);

std::string TypeName(const Json& value);
Json FloatToJson(float value);
bool ReadInt32(const Json& value, int32_t& out, std::string& problem);
bool ReadInt64(const Json& value, int64_t& out, std::string& problem);
bool ReadFloat(const Json& value, float& out, std::string& problem);
void LogFailure(std::string_view recordName, std::string_view error);

template <class T>
Json ToJsonValue(const T& value);

template <Record T>
Json RecordToJson(const T& record) {
    Json object = Json::object();
    std::apply([&](const auto&... field) { ((object[field.Name] = ToJsonValue(record.*(field.Pointer))), ...); },
               CapsaJsonFields(static_cast<const T*>(nullptr)));
    return object;
}

template <class T>
Json ToJsonValue(const T& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return Json(value);
    } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
        return Json(static_cast<int64_t>(value));
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatToJson(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return Json(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Json(value);
    } else if constexpr (IsOptional<T>::value) {
        return value ? ToJsonValue(*value) : Json(nullptr);
    } else if constexpr (Record<T>) {
        return RecordToJson(value);
    } else if constexpr (IsVector<T>::value) {
        Json array = Json::array();
        for (const auto& item : value) array.push_back(ToJsonValue(item));
        return array;
    } else if constexpr (IsStringMap<T>::value) {
        Json object = Json::object();
        for (const auto& [key, item] : value) object[key] = ToJsonValue(item);
        return object;
    } else {
        static_assert(sizeof(T) == 0, "field type not supported by CAPSA_JSON_RECORD");
    }
}

template <class T>
bool ReadValue(const Json& in, T& out, const std::string& path, Reader& reader);

template <Record T>
void ReadRecord(const Json& object, T& record, const std::string& path, Reader& reader) {
    std::apply(
        [&](const auto&... field) {
            [[maybe_unused]] auto readOne = [&](const auto& f) {
                auto it = object.find(f.Name);
                if (it == object.end()) return;  // missing: keeps its default
                ReadValue(*it, record.*(f.Pointer), path.empty() ? std::string(f.Name) : path + "." + f.Name, reader);
            };
            (readOne(field), ...);
        },
        CapsaJsonFields(static_cast<const T*>(nullptr)));
}

// Fills out from in; returns false (out untouched, a warning noted) when the type is wrong.
template <class T>
bool ReadValue(const Json& in, T& out, const std::string& path, Reader& reader) {
    [[maybe_unused]] auto wrong = [&](std::string_view expected) {
        reader.Warn(path, "expected " + std::string(expected) + ", got " + TypeName(in));
        return false;
    };
    if constexpr (std::is_same_v<T, Json>) {
        out = in;
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!in.is_boolean()) return wrong("a boolean");
        out = in.get<bool>();
        return true;
    } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
        std::string problem;
        T parsed{};
        bool good = false;
        if constexpr (std::is_same_v<T, int32_t>) good = ReadInt32(in, parsed, problem);
        else good = ReadInt64(in, parsed, problem);
        if (!good) {
            reader.Warn(path, problem);
            return false;
        }
        out = parsed;
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        std::string problem;
        float parsed = 0.f;
        if (!ReadFloat(in, parsed, problem)) {
            reader.Warn(path, problem);
            return false;
        }
        out = parsed;
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!in.is_number()) return wrong("a number");
        out = in.get<double>();
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (in.is_null()) return true;  // an absent string reads as the default
        if (!in.is_string()) return wrong("a string");
        out = in.get_ref<const std::string&>();
        return true;
    } else if constexpr (IsOptional<T>::value) {
        if (in.is_null()) {
            out.reset();
            return true;
        }
        typename T::value_type inner{};
        if (!ReadValue(in, inner, path, reader)) return false;
        out = std::move(inner);
        return true;
    } else if constexpr (Record<T>) {
        if (in.is_null()) return true;
        if (!in.is_object()) return wrong("an object");
        T fresh{};
        ReadRecord(in, fresh, path, reader);
        out = std::move(fresh);
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (in.is_null()) return true;
        if (!in.is_array()) return wrong("an array");
        T items;
        items.reserve(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            typename T::value_type item{};
            // An element of the wrong type is left out; the others load.
            if (ReadValue(in[i], item, path + "[" + std::to_string(i) + "]", reader)) items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    } else if constexpr (IsStringMap<T>::value) {
        if (in.is_null()) return true;
        if (!in.is_object()) return wrong("an object");
        T items;
        for (const auto& [key, element] : in.items()) {
            typename T::mapped_type item{};
            if (ReadValue(element, item, path + "." + std::string(key).substr(0, 40), reader))
                items.insert_or_assign(std::string(key), std::move(item));
        }
        out = std::move(items);
        return true;
    } else {
        static_assert(sizeof(T) == 0, "field type not supported by CAPSA_JSON_RECORD");
    }
}

}  // namespace JsonRecordDetail

class JsonUtils {
public:
    using Json = nlohmann::ordered_json;

    // Compact JSON text of a record. Empty only when the record cannot be written (logged).
    template <JsonRecordDetail::Record T>
    static std::string ExportDataString(const T& value) {
        try {
            auto text = JsonRecordDetail::DumpCompact(ToJson(value));
            if (text) return *text;
        } catch (const std::exception& e) {
            JsonRecordDetail::LogFailure(CapsaJsonRecordName(static_cast<const T*>(nullptr)), e.what());
            return {};
        }
        JsonRecordDetail::LogFailure(CapsaJsonRecordName(static_cast<const T*>(nullptr)), "cannot be written");
        return {};
    }

    // A new T filled from the text, or why the text is not one.
    template <JsonRecordDetail::Record T>
    static JsonResult<T> ParserDataFromJsonString(std::string_view json) {
        auto parsed = JsonRecordDetail::ParseText(json);
        if (!parsed.Value) return fail<T>(parsed.Error);
        return FromJson<T>(*parsed.Value);
    }

    // The text of a resource shipped with the game ("config", "levels/easy"); empty when the
    // resource is missing or the path is not a plain relative one.
    static std::optional<std::string> ParserContentDataToText(std::string_view resourcePath);

    template <JsonRecordDetail::Record T>
    static JsonResult<T> ParserDataFromTxtFile(std::string_view resourcePath) {
        auto text = ParserContentDataToText(resourcePath);
        if (!text) return fail<T>("resource \"" + std::string(resourcePath) + "\" cannot be read");
        return ParserDataFromJsonString<T>(*text);
    }

    // The tree forms, for records carried inside larger messages.
    template <JsonRecordDetail::Record T>
    static Json ToJson(const T& value) {
        return JsonRecordDetail::RecordToJson(value);
    }

    template <JsonRecordDetail::Record T>
    static JsonResult<T> FromJson(const Json& tree) {
        try {
            if (!tree.is_object())
                return fail<T>("expected a JSON object, got " + JsonRecordDetail::TypeName(tree));
            JsonRecordDetail::Reader reader;
            T record{};
            JsonRecordDetail::ReadRecord(tree, record, CapsaJsonRecordName(static_cast<const T*>(nullptr)), reader);
            return JsonResult<T>::Success(std::move(record), JsonRecordDetail::FinishWarnings(reader));
        } catch (const std::exception& e) {
            return fail<T>(e.what());
        }
    }

private:
    template <class T>
    static JsonResult<T> fail(const std::string& error) {
        JsonRecordDetail::LogFailure(CapsaJsonRecordName(static_cast<const T*>(nullptr)), error);
        return JsonResult<T>::Failure(error);
    }
};

// Field-list macro: CAPSA_JSON_RECORD(Type, Field1, Field2, ...) after the struct, at namespace
// scope in the struct's namespace. Also gives nlohmann's to_json/from_json for the type.
#define CAPSA_JSON_PARENS ()
#define CAPSA_JSON_EXPAND(...) CAPSA_JSON_EXPAND3(CAPSA_JSON_EXPAND3(CAPSA_JSON_EXPAND3(CAPSA_JSON_EXPAND3(__VA_ARGS__))))
#define CAPSA_JSON_EXPAND3(...) CAPSA_JSON_EXPAND2(CAPSA_JSON_EXPAND2(CAPSA_JSON_EXPAND2(CAPSA_JSON_EXPAND2(__VA_ARGS__))))
#define CAPSA_JSON_EXPAND2(...) CAPSA_JSON_EXPAND1(CAPSA_JSON_EXPAND1(CAPSA_JSON_EXPAND1(CAPSA_JSON_EXPAND1(__VA_ARGS__))))
#define CAPSA_JSON_EXPAND1(...) __VA_ARGS__
#define CAPSA_JSON_FIELD(Type, Name) ::JsonRecordDetail::Field<Type, decltype(Type::Name)>{#Name, &Type::Name}
#define CAPSA_JSON_FOR_EACH(Type, ...) __VA_OPT__(CAPSA_JSON_EXPAND(CAPSA_JSON_FOR_EACH_STEP(Type, __VA_ARGS__)))
#define CAPSA_JSON_FOR_EACH_STEP(Type, Name, ...) \
    CAPSA_JSON_FIELD(Type, Name) __VA_OPT__(, CAPSA_JSON_FOR_EACH_AGAIN CAPSA_JSON_PARENS(Type, __VA_ARGS__))
#define CAPSA_JSON_FOR_EACH_AGAIN() CAPSA_JSON_FOR_EACH_STEP

#define CAPSA_JSON_RECORD(Type, ...)                                                               \
    [[maybe_unused]] inline auto CapsaJsonFields(const Type*) {                                     \
        return std::make_tuple(CAPSA_JSON_FOR_EACH(Type, __VA_ARGS__));                            \
    }                                                                                              \
    [[maybe_unused]] inline const char* CapsaJsonRecordName(const Type*) { return #Type; }          \
    [[maybe_unused]] inline void to_json(nlohmann::ordered_json& j, const Type& v) {                \
        j = ::JsonRecordDetail::RecordToJson(v);                                                   \
    }                                                                                              \
    [[maybe_unused]] inline void from_json(const nlohmann::ordered_json& j, Type& v) {              \
        v = ::JsonUtils::FromJson<Type>(j).value_or(Type{});                                       \
    }
