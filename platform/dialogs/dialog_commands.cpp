/*
 * Turns a dialog request into the argument vector for zenity or kdialog, and what a chooser
 * printed back into a path. The tool is looked up first, and its kind then selects the branch in
 * each argument builder. The warning and the replace question share one builder; the choosers have
 * their own, because the two tools take the start and the filter in different forms. No process is
 * started here and no state is kept between calls.
 */
#include "platform/dialogs/dialog_commands.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace kv::platform {

namespace {

// The order is the preference: findDialogTool tries the entries from the top and stops at the
// first one found.
constexpr std::array kToolsByPreference{
    std::pair{DialogToolKind::zenity, std::string_view("zenity")},
    std::pair{DialogToolKind::kdialog, std::string_view("kdialog")},
};

std::string searchPath() {
    // A PATH that is set but empty is returned as it is, without the fallback; findOnPath then
    // finds nothing.
    if (const char* path = std::getenv("PATH")) return path;
    // Unset PATH: the system's default search path, as execvp would use.
    const std::size_t length = confstr(_CS_PATH, nullptr, 0);
    if (length == 0) return {};
    std::string fallback(length, '\0');
    confstr(_CS_PATH, fallback.data(), length);
    // confstr counts the terminating zero, so the last character is dropped: "/bin:/usr/bin" is
    // reported as 14 and leaves 13 characters. Kept, the zero would become part of the last
    // folder's name.
    fallback.resize(length - 1);
    return fallback;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
    // because access with X_OK also succeeds on a folder that may be searched.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> findOnPath(std::string_view name) {
    const std::string path = searchPath();
    // A view into the local string above, which therefore has to outlive the loop.
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // With "/usr/bin::tools:/opt/bin" the empty entry and "tools" are passed over, and
        // "/usr/bin" and "/opt/bin" are tried in that order.
        if (!folder.empty() && folder.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(folder) / name;
            if (isExecutableFile(candidate)) return candidate;
        }
        // No colon left means that the entry just tried was the last; substr had already taken the
        // whole rest for it.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// zenity runs its texts through g_strcompress and kdialog through its own parser; to both, "\\"
// is one backslash, and a lone backslash may start an escape.
std::string withBackslashesEscaped(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // The added backslash goes before the original one, so the four characters a\nb become the
        // five a\\nb and the tool shows the text as it was.
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Qt reads a name filter's patterns from the parentheses at its end; a name without them would
// be taken for a list of patterns.
std::string qtNameFilter(const FileFilter& filter) {
    const std::string suffix = "(" + filter.pattern + ")";
    // With the pattern "*.kelvora", the name "Kelvora Preset (*.kelvora)" is returned unchanged,
    // while "Preset" becomes "Preset (*.kelvora)".
    if (filter.name.ends_with(suffix)) return filter.name;
    return filter.name + " " + suffix;
}

void addZenityOwner(std::vector<std::string>& arguments, DialogWindowOwner owner) {
    // Without an owner --modal is left out too, since there is no window for the dialog to be
    // modal to.
    if (owner.windowId == 0) return;
    arguments.push_back("--attach=" + std::to_string(owner.windowId));
    arguments.push_back("--modal");
}

void addKdialogOwner(std::vector<std::string>& arguments, DialogWindowOwner owner) {
    if (owner.windowId != 0) arguments.push_back("--attach=" + std::to_string(owner.windowId));
}

std::string captionArgument() { return "--title=" + std::string(kDialogCaption); }

// zenity names the kind of box in options of its own; kdialog's option for it takes the text.
std::vector<std::string> messageBoxArguments(DialogToolKind tool, const std::vector<std::string>& zenityKind,
                                             std::string_view kdialogKindWithText, const std::string& text,
                                             DialogWindowOwner owner) {
    std::vector<std::string> arguments;
    const std::string escapedText = withBackslashesEscaped(text);
    if (tool == DialogToolKind::zenity) {
        // The first element is the program's own name, in the place of argv[0]; the path to
        // execute is kept apart in DialogTool.
        arguments = {"zenity"};
        arguments.insert(arguments.end(), zenityKind.begin(), zenityKind.end());
        arguments.push_back(captionArgument());
        arguments.push_back("--text=" + escapedText);
        addZenityOwner(arguments, owner);
        return arguments;
    }
    arguments = {"kdialog"};
    addKdialogOwner(arguments, owner);
    arguments.push_back(captionArgument());
    // The kind must end in "=", as "--sorry=" does, so that the text stays in the same argument
    // even when it begins with a dash.
    arguments.push_back(std::string(kdialogKindWithText) + escapedText);
    return arguments;
}

} // namespace

std::optional<DialogTool> findDialogTool() {
    for (const auto& [kind, name] : kToolsByPreference) {
        if (std::optional<std::filesystem::path> executable = findOnPath(name)) return DialogTool{kind, *executable};
    }
    return std::nullopt;
}

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    std::filesystem::path folder = home != nullptr ? home : "";
    // An unset, empty or relative HOME ends up here and is replaced by the account's entry.
    if (!folder.is_absolute()) {
        std::array<char, 4096> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        // A return of 0 with `found` still null means that the user has no entry. pw_dir points
        // into `buffer`, so it is copied into `folder` before the buffer goes out of scope.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
            folder = found->pw_dir;
    }
    if (!folder.is_absolute()) folder = "/";
    // A trailing separator tells zenity that this is a folder to show, not a file to select.
    return folder / "";
}

std::vector<std::string> chooserArguments(DialogToolKind tool, ChooserMode mode, const FileFilter& filter,
                                          const std::filesystem::path& start, DialogWindowOwner owner) {
    std::vector<std::string> arguments;
    if (tool == DialogToolKind::zenity) {
        arguments = {"zenity", "--file-selection"};
        if (mode == ChooserMode::save) {
            arguments.push_back("--save");
            arguments.push_back("--confirm-overwrite");
        }
        // zenity separates the shown name from the pattern at the bar, as in "Kelvora Preset
        // (*.kelvora) | *.kelvora".
        arguments.push_back("--file-filter=" + filter.name + " | " + filter.pattern);
        arguments.push_back("--filename=" + start.string());
        addZenityOwner(arguments, owner);
        return arguments;
    }
    arguments = {"kdialog"};
    // Options have to be added before the "--" below; after it they would be read as positional
    // arguments.
    addKdialogOwner(arguments, owner);
    arguments.push_back(mode == ChooserMode::save ? "--getsavefilename" : "--getopenfilename");
    // kdialog takes the start and the filter as positional arguments; after "--" nothing is an
    // option.
    arguments.push_back("--");
    arguments.push_back(start.string());
    arguments.push_back(qtNameFilter(filter));
    return arguments;
}

std::vector<std::string> warningArguments(DialogToolKind tool, const std::string& text, DialogWindowOwner owner) {
    // zenity would otherwise read the text as Pango markup, where a file name holding "&" or "<"
    // is not plain text.
    return messageBoxArguments(tool, {"--warning", "--no-markup"}, "--sorry=", text, owner);
}

std::vector<std::string> replaceQuestionArguments(DialogToolKind tool, const std::string& text, DialogWindowOwner owner) {
    // --default-cancel makes the refusing button zenity's default, so that pressing Enter by habit
    // does not replace the file.
    return messageBoxArguments(tool, {"--question", "--no-markup", "--default-cancel"}, "--warningyesno=", text, owner);
}

std::optional<std::filesystem::path> chosenPath(const std::string& output) {
    std::string_view answer = output;
    // Just one newline is removed, the one the tool adds, because a Linux file name may itself end
    // in a newline.
    if (answer.ends_with('\n')) answer.remove_suffix(1);
    std::filesystem::path path(answer);
    if (answer.empty() || !path.is_absolute()) return std::nullopt;
    return path;
}

std::filesystem::path withDefaultExtension(const std::filesystem::path& path, const std::string& extension) {
    // "/tmp/lead" with "kelvora" becomes "/tmp/lead.kelvora". "/tmp/lead.v2" stays as it is, since
    // ".v2" counts as an extension, while the leading dot of "/tmp/.lead" does not.
    if (extension.empty() || path.has_extension()) return path;
    std::filesystem::path extended = path;
    // += joins the text to the file name; the / operator would make it a child of the path.
    extended += "." + extension;
    return extended;
}

} // namespace kv::platform
