// How zenity and kdialog are asked for each dialog: the argument vectors. Whatever comes from
// outside (the home folder, a chosen file's name) goes into an argument of its own or after an
// "=" that binds it to its option, so that no value is ever read as an option, whatever it
// begins with; texts are escaped for the backslash sequences both tools interpret.
#pragma once

#include "platform/dialogs/dialogs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

enum class DialogToolKind { zenity, kdialog };

struct DialogTool {
    DialogToolKind kind = DialogToolKind::zenity;
    std::filesystem::path executable;
};

// zenity if PATH has it, else kdialog, else nothing. Only absolute PATH entries count: a tool
// is never taken from whatever folder the host happens to run in.
std::optional<DialogTool> findDialogTool();

// The folder the choosers start in: $HOME, else the account's home, else "/".
std::filesystem::path homeFolder();

struct DialogWindowOwner {
    unsigned long windowId = 0;   // 0: none
};

enum class ChooserMode { open, save };

// `start`: a folder to show, or a file whose folder is shown with its name selected.
std::vector<std::string> chooserArguments(DialogToolKind tool, ChooserMode mode, const FileFilter& filter,
                                          const std::filesystem::path& start, DialogWindowOwner owner);
std::vector<std::string> warningArguments(DialogToolKind tool, const std::string& text, DialogWindowOwner owner);
// Exit status 0 means yes.
std::vector<std::string> replaceQuestionArguments(DialogToolKind tool, const std::string& text, DialogWindowOwner owner);

// What a chooser printed, as an absolute path: the output less its final newline. Nothing for
// an empty or relative answer.
std::optional<std::filesystem::path> chosenPath(const std::string& output);

// `path` with ".extension" appended when its file name has none.
std::filesystem::path withDefaultExtension(const std::filesystem::path& path, const std::string& extension);

} // namespace kv::platform
