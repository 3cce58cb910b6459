/*
 * Turns JSON text into a tree of JsonValue by recursive descent, and gives typed access to that
 * tree. The parser moves a single offset through the text, and its reading methods leave it just
 * past what they took. Syntax errors and access as the wrong kind both throw std::runtime_error,
 * so a test fails with a message instead of reading a default. Objects and arrays are held by
 * shared pointer, so copies of a value share them.
 */
#include "json_reader.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace kv::tools::testing {

namespace {

// Keeps a reference to the text, which must outlive the parser; one parser reads one document.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    JsonValue document() {
        JsonValue v = value();
        skipSpace();
        // Without this check "1 2" would be read as 1; here it fails at offset 2.
        if (at_ != text_.size()) fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
    }
    void skipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Skips white space even when the character does not match, so callers can try one character
    // after another.
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // Moves on only after a full match. What follows is not looked at here: in "nullx" the x is
    // refused by whoever reads next.
    bool word(const char* w) {
        const std::string s(w);
        if (text_.compare(at_, s.size(), s) != 0) return false;
        at_ += s.size();
        return true;
    }

    JsonValue value() {
        skipSpace();
        if (at_ >= text_.size()) fail("missing value");
        // The first character decides between the bracketed and quoted kinds; whatever is no known
        // word goes to number(), whose failure also reports text such as "x".
        const char c = text_[at_];
        if (c == '{') return {object()};
        if (c == '[') return {array()};
        if (c == '"') return {string()};
        if (word("null")) return {nullptr};
        if (word("true")) return {true};
        if (word("false")) return {false};
        return {number()};
    }

    std::shared_ptr<JsonObject> object() {
        auto members = std::make_shared<JsonObject>();
        expect('{');
        // The empty object is settled before the loop, which demands a member after each comma, so
        // {"a":1,} fails with "expected a string".
        if (take('}')) return members;
        do {
            // string() does not skip white space itself and must start right on the quote.
            skipSpace();
            const std::string key = string();
            expect(':');
            // emplace leaves an existing member alone, so without this check a repeated name would
            // silently lose its second value.
            if (!members->emplace(key, value()).second) fail("member \"" + key + "\" twice");
        } while (take(','));
        expect('}');
        return members;
    }

    std::shared_ptr<JsonArray> array() {
        auto items = std::make_shared<JsonArray>();
        expect('[');
        if (take(']')) return items;
        // A comma must be followed by a value: in [1,] the closing bracket reaches number() and
        // fails.
        do items->push_back(value());
        while (take(','));
        expect(']');
        return items;
    }

    std::string string() {
        if (at_ >= text_.size() || text_[at_] != '"') fail("expected a string");
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            // Tested before escapes are decoded: a raw line break is refused, while the escape \n
            // may produce one. Bytes of UTF-8 text pass through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c == '\\') {
                if (at_ >= text_.size()) fail("unfinished escape");
                const char e = text_[at_++];
                switch (e) {
                case '"': case '\\': case '/': c = e; break;
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'u': {
                    if (at_ + 4 > text_.size()) fail("short \\u escape");
                    const long code = std::strtol(text_.substr(at_, 4).c_str(), nullptr, 16);
                    at_ += 4;
                    if (code >= 0x80) fail("\\u escape beyond ASCII");
                    c = static_cast<char>(code);
                    break;
                }
                default: fail("unknown escape");
                }
            }
            out += c;
        }
        // The loop stops at the closing quote or at the end of the text; this tells them apart.
        if (at_ >= text_.size()) fail("unfinished string");
        ++at_;
        return out;
    }

    double number() {
        const char* begin = text_.c_str() + at_;
        char* end = nullptr;
        // strtod finds the number's end itself, and the terminating null of c_str() stops it at
        // the end of the text. For "12.5," the offset moves by 4.
        const double v = std::strtod(begin, &end);
        if (end == begin) fail("not a value");
        at_ += static_cast<std::size_t>(end - begin);
        return v;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// get_if yields null on a mismatch, which allows a message naming the wanted kind. The reference
// points into `v` and lives no longer than it.
template <typename T>
const T& as(const JsonValue& v, const char* kind) {
    if (const T* p = std::get_if<T>(&v.value)) return *p;
    throw std::runtime_error(std::string("JSON value is not ") + kind);
}

} // namespace

double JsonValue::number() const { return as<double>(*this, "a number"); }
bool JsonValue::boolean() const { return as<bool>(*this, "a boolean"); }
const std::string& JsonValue::string() const { return as<std::string>(*this, "a string"); }
const JsonArray& JsonValue::array() const { return *as<std::shared_ptr<JsonArray>>(*this, "an array"); }

// Throws for a missing member instead of adding one as std::map does; ask has() first when a
// member is optional.
const JsonValue& JsonValue::operator[](const std::string& member) const {
    const JsonObject& members = *as<std::shared_ptr<JsonObject>>(*this, "an object");
    const auto found = members.find(member);
    if (found == members.end()) throw std::runtime_error("JSON object has no \"" + member + "\"");
    return found->second;
}

bool JsonValue::has(const std::string& member) const {
    // The kind is tested first, so has() answers false for a value that is no object, where
    // std::get would throw.
    return isObject() && std::get<std::shared_ptr<JsonObject>>(value)->count(member) != 0;
}

JsonValue parseJson(const std::string& text) { return Parser(text).document(); }

} // namespace kv::tools::testing
