// A small JSON reader for the tool tests, written apart from the tools' own writers so that what
// they write is checked by an independent parser.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kv::tools::testing {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>, std::shared_ptr<JsonObject>> value;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool isNumber() const { return std::holds_alternative<double>(value); }
    bool isString() const { return std::holds_alternative<std::string>(value); }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<JsonObject>>(value); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<JsonArray>>(value); }
    // Each throws std::runtime_error when the value is of another kind or the member is missing.
    double number() const;
    bool boolean() const;
    const std::string& string() const;
    const JsonArray& array() const;
    const JsonValue& operator[](const std::string& member) const;
    bool has(const std::string& member) const;
};

// Throws std::runtime_error naming the offset of the first fault; trailing text is a fault.
JsonValue parseJson(const std::string& text);

} // namespace kv::tools::testing
