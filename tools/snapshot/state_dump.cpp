/*
 * Builds the JSON record by hand from three sources: the plug-in's current parameter values and
 * their texts, the calls its handler has recorded, and a model of its state for the bank, theme
 * and language. The text is complete before any output starts, then goes to standard output or
 * through the atomic file writer.
 */
#include "snapshot/state_dump.h"

#include "common/setup_steps.h"

#include "component/atomic_file.h"
#include "engine/param_ids.h"
#include "host/strings.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace kv::snapshot {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Quotes, backslashes and control bytes are escaped; bytes from 0x80 up pass unchanged, so UTF-8
// text stays as it is.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes would be negative and pass for control characters
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out.append(escape);
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

std::string number(double value) {
    char text[32];
    // 17 significant digits are enough to read back the same double; 0.1 comes out as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string editJson(const host::HandlerCall& call) {
    using Kind = host::HandlerCall::Kind;
    const std::string id = std::to_string(call.id);
    switch (call.kind) {
    case Kind::beginEdit: return "{\"call\": \"begin\", \"id\": " + id + "}";
    case Kind::performEdit: return "{\"call\": \"perform\", \"id\": " + id + ", \"value\": " + number(call.value) + "}";
    case Kind::endEdit: return "{\"call\": \"end\", \"id\": " + id + "}";
    case Kind::restartComponent: return "{\"call\": \"restart\", \"flags\": " + std::to_string(call.flags) + "}";
    // The empty string tells stateJson() to leave the call out.
    default: return {};
    }
}

} // namespace

std::string stateJson(host::Plugin& plugin) {
    // parameterInfo() goes by index and the loop below by id, so the units are looked up by id.
    std::map<ParamID, std::string> units;
    for (int32 i = 0; i < plugin.parameterCount(); ++i) {
        if (const auto info = plugin.parameterInfo(i)) units[info->id] = host::toUtf8(info->units, 128);
    }
    std::string values, texts;
    for (int id = 0; id < kParamCount; ++id) {
        const auto param = static_cast<ParamID>(id);
        const double value = plugin.normalizedValue(param);
        std::string text = plugin.valueText(param, value);
        if (const auto unit = units.find(param); unit != units.end() && !unit->second.empty()) text += " " + unit->second;
        // Each id adds one entry to both arrays, so an entry's position in them is its parameter
        // id.
        if (id > 0) {
            values.append(", ");
            texts.append(", ");
        }
        values.append(number(value));
        texts.append(jsonString(text));
    }
    std::string edits;
    for (const host::HandlerCall& call : plugin.handler().calls()) {
        const std::string edit = editJson(call);
        if (edit.empty()) continue;
        // The separator depends on what was written, not on the loop position, so skipped calls
        // leave no stray comma.
        edits.append(edits.empty() ? "\n    " : ",\n    ").append(edit);
    }
    const auto model = tools::mirrorOf(plugin, "--dump");
    // Without edits the closing line break is dropped as well, giving "edits": [].
    return "{\n  \"values\": [" + values + "],\n  \"texts\": [" + texts + "],\n  \"edits\": [" + edits +
           (edits.empty() ? "" : "\n  ") + "],\n  \"bank\": " + std::to_string(model->activeBank) +
           ",\n  \"theme\": " + (model->uiLightTheme != 0 ? "\"light\"" : "\"dark\"") +
           ",\n  \"lang\": " + (model->uiTurkish != 0 ? "\"tr\"" : "\"en\"") + "\n}\n";
}

void writeStateJson(host::Plugin& plugin, const std::string& path) {
    const std::string json = stateJson(plugin);
    if (path == "-") {
        std::fputs(json.c_str(), stdout);
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(json.data());
    if (!writeFileAtomically(std::filesystem::path(path), {bytes, json.size()}))
        throw tools::ToolError("--dump " + path + ": cannot write the file");
}

} // namespace kv::snapshot
