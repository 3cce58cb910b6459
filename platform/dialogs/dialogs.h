// The editor's file choosers and warning message box, behind an interface of our own: the editor
// never learns how a platform shows them, and its tests answer them without a desktop.
// Editor (host user-interface) thread only. Nothing here blocks: a request returns at once and
// its answer comes later, on the same thread, from the host's run loop. One dialog at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv::platform {

// The caption of the warning box and of the question before a file is replaced.
inline constexpr std::string_view kDialogCaption = "Kelvora";

// One filter entry of a file chooser.
struct FileFilter {
    std::string name;      // as shown, e.g. "Kelvora Preset (*.kelvora)"
    std::string pattern;   // e.g. "*.kelvora"
};

struct SaveFileRequest {
    FileFilter filter;
    // Without the dot ("kelvora"); appended to a chosen name that has no extension.
    std::string defaultExtension;
    // Shown below the file's name before the name with the extension appended replaces an
    // existing file (the chooser itself only asks about the name as typed). The editor passes it
    // in the current UI language.
    std::string replaceQuestion;
};

// The chosen file as an absolute path; nothing when the user cancelled or the dialog failed.
using FileAnswer = std::function<void(std::optional<std::filesystem::path> chosen)>;
using ClosedAnswer = std::function<void()>;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // False when this desktop has no way of showing the dialogs; every request is then refused,
    // and the editor says so itself.
    virtual bool available() const = 0;
    // True from an accepted request until its answer has been given or dropped.
    virtual bool busy() const = 0;

    // Each answers false at once, and never calls `answer`, when the dialogs are unavailable,
    // another dialog is open or the dialog cannot be started; otherwise true, and `answer` is
    // called exactly once later unless cancelAll drops it. An answer may start the next request.
    // The choosers start in the user's home folder.
    virtual bool openFile(const FileFilter& filter, FileAnswer answer) = 0;
    virtual bool saveFile(const SaveFileRequest& request, FileAnswer answer) = 0;
    // A warning box with `text`, caption kDialogCaption and one button; `closed` once it is gone.
    virtual bool showWarning(const std::string& text, ClosedAnswer closed) = 0;

    // Ends the open dialog, if any, and drops its answer (the editor is going away).
    virtual void cancelAll() = 0;
};

} // namespace kv::platform
