// The desktop dialogs driven through the test host's run loop, with stand-ins for zenity and
// kdialog: a shell script, first and only on PATH, that records the argument vector it was
// given and answers as each test sets up. The home folder and the chosen names carry quotes,
// spaces, "$(...)", backquotes, a backslash and a leading "-", which must arrive unchanged and do
// nothing. Last, the real zenity on the private X server, where it is installed.
#include "platform/dialogs/desktop_dialogs.h"

#include "host/editor_host.h"
#include "host/xvfb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would otherwise rewrite what follows.
#include <X11/Xlib.h>

namespace kv::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Passed to runUntil as the limit for one wait; the tests assert waitFor's result, so running out
// of time fails the test instead of hanging it.
constexpr auto kAnswerTimeout = 10s;
// GTK's first start on a fresh X server takes a while.
constexpr auto kRealToolTimeout = 30s;

// This name already carries its pattern in parentheses, so kdialog gets it unchanged. The Scala
// filter below has none, which covers the other branch: kdialog must be given "Scala tuning
// (*.scl)". For zenity both become "name | pattern".
const FileFilter kPresetFilter{"Kelvora Preset (*.kelvora)", "*.kelvora"};
const FileFilter kScalaFilter{"Scala tuning", "*.scl"};
constexpr std::string_view kReplaceQuestion = "Replace it?";
constexpr std::string_view kPresetError = "Could not read or write this preset.";

// Everything a shell would act on, in one file name.
constexpr std::string_view kHostileName = "-rf it's \"quoted\" $(touch pwned) `touch pwned` back\\slash";

// The static local starts the server on the first call and shares it between all tests of this
// process, so windows left by one test would still be visible to the next.
host::Xvfb& server() {
    static host::Xvfb xvfb(800, 600);
    return xvfb;
}

// The extension is given without its dot: a typed "Lead" comes back as "Lead.kelvora". The
// question is the line shown under the file's name when that appended name already exists.
SaveFileRequest presetSave() { return {kPresetFilter, "kelvora", std::string(kReplaceQuestion)}; }

class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and path_ is taken from it only after the call succeeded.
        std::string pattern = (fs::temp_directory_path() / "kv-dialogs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The error_code overload keeps a failed removal from throwing filesystem_error out of a
        // destructor, which would end the test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Not copyable, because two owners of one path would both delete it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Sets an environment variable for a scope and puts back what was there. Scopes may nest for the
// same name, as PATH does in some tests, since locals and members are destroyed in reverse order
// and so each restores the value it found.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. An
        // empty optional means the variable was unset, which differs from set but empty, and the
        // destructor then unsets it again.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A file that does not exist reads as an empty string. calls(), arguments() and pid() rely on this
// to report that a call has not happened yet.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening truncates, so an answer can be set up again for the same call number; the content is
// flushed when the stream is destroyed on return.
void writeFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Call N of the tools (counted across both) records its argv in args.N and its pid in pid.N,
// then answers from the files the test left: out.N is printed, code.N is the exit status,
// hang.N makes it wait (as the same process) until killed, linger.N makes it close its output
// and exit a little later.
class FakeTools {
public:
    // Scripts and records get separate folders, so that PATH can name bin_ alone and no recorded
    // file can be taken for a tool.
    explicit FakeTools(const fs::path& root) : bin_(root / "bin"), state_(root / "state") {
        fs::create_directories(bin_);
        fs::create_directories(state_);
    }

    void install(std::string_view tool) const {
        const fs::path script = bin_ / tool;
        // PATH holds nothing but these scripts, so cat and sleep are called by absolute path and
        // the rest are shell builtins. The pid is written after the arguments, so once a pid can
        // be read the argument file is complete. exec keeps the recorded pid for the waiting
        // process, so killing that pid ends the sleep itself. For linger, closing stdout gives the
        // reader end-of-file about 0.3 s before the exit status exists.
        writeFile(script, "#!/bin/sh\n"
                          "state='" + state_.string() + "'\n"
                          "n=0\n"
                          "[ -f \"$state/calls\" ] && read n < \"$state/calls\"\n"
                          "n=$((n + 1))\n"
                          "echo \"$n\" > \"$state/calls\"\n"
                          "printf '%s\\0' \"$0\" \"$@\" > \"$state/args.$n\"\n"
                          "echo \"$$\" > \"$state/pid.$n\"\n"
                          "[ -f \"$state/hang.$n\" ] && exec /bin/sleep 60\n"
                          "[ -f \"$state/out.$n\" ] && /bin/cat \"$state/out.$n\"\n"
                          "[ -f \"$state/linger.$n\" ] && { exec >&-; /bin/sleep 0.3; }\n"
                          "code=0\n"
                          "[ -f \"$state/code.$n\" ] && read code < \"$state/code.$n\"\n"
                          "exit \"$code\"\n");
        // Without the execute permission the lookup would pass over the script, which one test
        // uses on purpose.
        fs::permissions(script, fs::perms::owner_all);
    }

    // Must be called before the request that makes this call, because the script looks for its
    // files as soon as it runs. With neither file present the script prints nothing and exits with
    // 0.
    void answer(int call, std::string_view output, int exitCode = 0) const {
        writeFile(file("out", call), output);
        writeFile(file("code", call), std::to_string(exitCode) + "\n");
    }
    // The script checks for this file before it looks for an output, so a hanging call prints
    // nothing even if an answer was set for it as well.
    void hang(int call) const { writeFile(file("hang", call), ""); }
    void closeOutputThenExitLater(int call, std::string_view output, int exitCode) const {
        answer(call, output, exitCode);
        writeFile(file("linger", call), "");
    }

    // The scripts store the number as text with a newline, such as "2\n", which stoi reads as 2.
    // Both tools share the counter, so a test can tell that no further process was started,
    // whichever tool it would have been.
    int calls() const {
        const std::string count = readFile(state_ / "calls");
        return count.empty() ? 0 : std::stoi(count);
    }
    // Without argv[0].
    std::vector<std::string> arguments(int call) const {
        // The script ends each argument with a NUL byte, so newlines and empty arguments survive:
        // the bytes "/x/bin/zenity", NUL, "--warning", NUL give {"--warning"} once the first entry
        // is dropped.
        std::vector<std::string> arguments;
        std::istringstream in(readFile(file("args", call)));
        for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
        if (!arguments.empty()) arguments.erase(arguments.begin());
        return arguments;
    }
    // The script's $0 is the path it was started by, so its last component tells which of the two
    // tools was chosen.
    std::string tool(int call) const {
        std::istringstream in(readFile(file("args", call)));
        std::string zeroth;
        std::getline(in, zeroth, '\0');
        return fs::path(zeroth).filename().string();
    }
    // -1 until the call has started.
    pid_t pid(int call) const {
        // The trailing newline shows that the number was written completely; a missing, empty or
        // half-written file counts as not started.
        const std::string pid = readFile(file("pid", call));
        return pid.ends_with('\n') ? static_cast<pid_t>(std::stol(pid)) : -1;
    }

    const fs::path& bin() const { return bin_; }
    const fs::path& state() const { return state_; }

private:
    // Builds names such as args.2 or hang.1, the same pattern the script forms with $n.
    fs::path file(std::string_view kind, int call) const { return state_ / (std::string(kind) + "." + std::to_string(call)); }

    fs::path bin_;
    fs::path state_;
};

// Reaped by us: the pid is no longer our child. (A zombie that we failed to reap is reaped by
// this call instead, and the check fails.)
bool reaped(pid_t pid) {
    if (pid <= 0) return false;   // never waitpid(-1): that would take any child of the test
    errno = 0;
    // WNOHANG keeps this from blocking: a child that still runs gives 0 and so counts as not
    // reaped. ECHILD alone is accepted, so another error does not pass for success.
    return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Signal 0 sends nothing and just asks whether the process exists. A zombie still exists, so this
// is true only after the process has been reaped, not merely killed.
bool gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// Collects what a file request answers. Counting the calls, rather than keeping a flag, lets a
// test notice a second answer.
struct FileAnswerRecord {
    int answers = 0;
    std::optional<fs::path> chosen;

    FileAnswer callback() {
        // The function holds a pointer to this record, so the record has to stay in place for as
        // long as the loop runs with the request open.
        return [this](std::optional<fs::path> path) {
            ++answers;
            chosen = std::move(path);
        };
    }
};

// Shared setup for the tests below: a host window with its run loop, the scripted tools as the
// whole PATH, and a home folder with the hostile name. Each test creates its dialogs itself, after
// installing the tools it wants found, and they are destroyed before the run loop they were made
// with.
class DesktopDialogsTest : public ::testing::Test {
protected:
    DesktopDialogsTest()
        : host_(server().displayName(), 200, 120), tools_(root_.path()), home_(root_.path() / kHostileName),
          path_("PATH", tools_.bin().string()), homeVariable_("HOME", home_.string()) {
        // The home folder really exists, so its name reaches the tools as a valid start folder.
        fs::create_directories(home_);
    }
    ~DesktopDialogsTest() override { EXPECT_FALSE(fs::exists(fs::current_path() / "pwned")); }

    std::unique_ptr<Dialogs> makeDialogs(unsigned long owner = 0) { return makeDesktopDialogs(host_.runLoop(), owner); }
    // Drives the host's loop, through which the dialogs deliver their answers; a plain sleep here
    // would let no answer arrive.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = kAnswerTimeout) {
        return host_.runUntil(done, timeout);
    }
    // The arguments a chooser starts in the home folder with.
    std::string homeArgument() const { return (home_ / "").string(); }
    // Nothing of a finished request is left registered on the run loop or running.
    void expectAllEnded(int calls) {
        const host::RunLoopRegistrations registered = host_.registrations();
        EXPECT_TRUE(registered.fileDescriptors.empty());
        EXPECT_TRUE(registered.timerIntervalsMs.empty());
        // A call that never started has pid -1, which reaped() rejects, so this also checks that
        // the expected number of calls took place. Each of them must have ended by now.
        for (int call = 1; call <= calls; ++call) {
            EXPECT_TRUE(reaped(tools_.pid(call))) << "call " << call;
        }
    }

    // The order of these members matters. The root folder comes first because the tools and the
    // home folder lie in it, and the host is built before PATH and HOME change. Destruction runs
    // backwards: the environment is restored first and the folder is removed last.
    TemporaryFolder root_;
    host::EditorHost host_;
    FakeTools tools_;
    fs::path home_;
    ScopedVariable path_;
    ScopedVariable homeVariable_;
};

// One scripted chooser run and the path it should lead to; nullopt in chosen means that the
// request must still be answered, but without a file.
struct ChooserAnswer {
    const char* name;
    std::string output;
    int exitCode;
    std::optional<fs::path> chosen;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure;
// without it the structure would appear as raw bytes.
void PrintTo(const ChooserAnswer& c, std::ostream* os) { *os << c.name; }

class ChooserAnswers : public DesktopDialogsTest, public ::testing::WithParamInterface<ChooserAnswer> {};

TEST_P(ChooserAnswers, AnOpenChooserAnswersOnceWithWhatTheToolPrintedAndLeavesNothingBehind) {
    const ChooserAnswer& c = GetParam();
    tools_.install("zenity");
    tools_.answer(1, c.output, c.exitCode);
    auto dialogs = makeDialogs();
    FileAnswerRecord record;
    ASSERT_TRUE(dialogs->openFile(kPresetFilter, record.callback()));
    // The request returns before its answer, which comes later from the run loop; until then the
    // dialogs count as busy.
    EXPECT_TRUE(dialogs->busy());
    ASSERT_TRUE(waitFor([&] { return record.answers > 0; }));
    EXPECT_EQ(record.chosen, c.chosen);
    EXPECT_FALSE(dialogs->busy());
    // The loop goes on for a while after the first answer, so that a second one, or a registration
    // left behind, would show in the checks that follow.
    host_.runFor(50ms);
    EXPECT_EQ(record.answers, 1);
    expectAllEnded(1);
}

// Absolute, because a relative path is taken as no choice, as one of the cases below shows.
const std::string kHostilePath = "/music/" + std::string(kHostileName) + ".kelvora";

// The cases pin down how output becomes a path. One final newline is removed and inner ones stay,
// so "/music/two\nlines.kelvora\n" keeps its first newline. Output without a final newline is
// accepted whole. The exit status outranks the text: a valid path with status 255 is still no
// choice.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ChooserAnswers,
    ::testing::Values(ChooserAnswer{"a chosen file", "/music/Lead Vocal.kelvora\n", 0, fs::path("/music/Lead Vocal.kelvora")},
                      ChooserAnswer{"a name a shell would act on", kHostilePath + "\n", 0, fs::path(kHostilePath)},
                      ChooserAnswer{"a newline inside the name", "/music/two\nlines.kelvora\n", 0,
                                    fs::path("/music/two\nlines.kelvora")},
                      ChooserAnswer{"no final newline", "/music/a.kelvora", 0, fs::path("/music/a.kelvora")},
                      ChooserAnswer{"cancelled", "", 1, std::nullopt},
                      ChooserAnswer{"a relative path", "a.kelvora\n", 0, std::nullopt},
                      ChooserAnswer{"a path with a failing exit status", "/music/a.kelvora\n", 255, std::nullopt}));

// The answer waits for the exit status, which can still say that the tool failed, without
// blocking the host's loop meanwhile.
TEST_F(DesktopDialogsTest, AToolThatClosesItsOutputBeforeItExitsIsWaitedForWithoutBlocking) {
    tools_.install("zenity");
    for (const int exitCode : {0, 1}) {
        SCOPED_TRACE(exitCode);
        // Removing the counter makes the next call number 1 again, so both passes use the same
        // file names; the second run overwrites the recorded arguments and pid of the first.
        fs::remove(tools_.state() / "calls");
        tools_.closeOutputThenExitLater(1, "/music/a.kelvora\n", exitCode);
        auto dialogs = makeDialogs();
        FileAnswerRecord record;
        ASSERT_TRUE(dialogs->openFile(kPresetFilter, record.callback()));
        ASSERT_TRUE(waitFor([&] { return record.answers > 0; }));
        // The same path is printed in both passes, so the status alone decides: an answer given at
        // end-of-file, before the exit, would wrongly hold the path when the status is 1.
        EXPECT_EQ(record.chosen, exitCode == 0 ? std::optional(fs::path("/music/a.kelvora")) : std::nullopt);
        expectAllEnded(1);
    }
}

// A request, the one tool installed for it, and the exact arguments in order, without argv[0].
struct ArgumentCase {
    const char* name;
    const char* tool;
    enum class Request { openPreset, openScala, savePreset, warning } request;
    std::vector<std::string> expected;   // "<home>" stands for the home folder argument
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class ArgumentVectors : public DesktopDialogsTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentVectors, EachToolGetsItsOwnArgumentsWithTheHomeFolderUnchanged) {
    const ArgumentCase& c = GetParam();
    tools_.install(c.tool);
    // Empty output with status 0 ends the call at once. What the chooser answers does not matter
    // here, only that it ended and its arguments can be read.
    tools_.answer(1, "");
    auto dialogs = makeDialogs();
    bool answered = false;
    const auto fileAnswer = [&](std::optional<fs::path>) { answered = true; };
    switch (c.request) {
    case ArgumentCase::Request::openPreset: ASSERT_TRUE(dialogs->openFile(kPresetFilter, fileAnswer)); break;
    case ArgumentCase::Request::openScala: ASSERT_TRUE(dialogs->openFile(kScalaFilter, fileAnswer)); break;
    case ArgumentCase::Request::savePreset: ASSERT_TRUE(dialogs->saveFile(presetSave(), fileAnswer)); break;
    case ArgumentCase::Request::warning:
        ASSERT_TRUE(dialogs->showWarning(std::string(kPresetError), [&] { answered = true; }));
        break;
    }
    ASSERT_TRUE(waitFor([&] { return answered; }));
    std::vector<std::string> expected = c.expected;
    for (std::string& argument : expected) {
        // The marker is six characters long and may stand inside an argument: in
        // "--filename=<home>" it is found at 11 and replaced there, while kdialog's bare "<home>"
        // is replaced whole.
        if (const std::size_t at = argument.find("<home>"); at != std::string::npos) argument.replace(at, 6, homeArgument());
    }
    EXPECT_EQ(tools_.tool(1), c.tool);
    EXPECT_EQ(tools_.arguments(1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ArgumentVectors,
    ::testing::Values(
        ArgumentCase{"zenity open preset", "zenity", ArgumentCase::Request::openPreset,
                     {"--file-selection", "--file-filter=Kelvora Preset (*.kelvora) | *.kelvora", "--filename=<home>"}},
        ArgumentCase{"zenity open Scala", "zenity", ArgumentCase::Request::openScala,
                     {"--file-selection", "--file-filter=Scala tuning | *.scl", "--filename=<home>"}},
        ArgumentCase{"zenity save preset", "zenity", ArgumentCase::Request::savePreset,
                     {"--file-selection", "--save", "--confirm-overwrite",
                      "--file-filter=Kelvora Preset (*.kelvora) | *.kelvora", "--filename=<home>"}},
        ArgumentCase{"zenity warning", "zenity", ArgumentCase::Request::warning,
                     {"--warning", "--no-markup", "--title=Kelvora", "--text=Could not read or write this preset."}},
        // kdialog's start folder and filter are positional: after "--" a leading "-" is harmless.
        ArgumentCase{"kdialog open preset", "kdialog", ArgumentCase::Request::openPreset,
                     {"--getopenfilename", "--", "<home>", "Kelvora Preset (*.kelvora)"}},
        // Qt takes a filter without patterns in parentheses for a list of patterns.
        ArgumentCase{"kdialog open Scala", "kdialog", ArgumentCase::Request::openScala,
                     {"--getopenfilename", "--", "<home>", "Scala tuning (*.scl)"}},
        ArgumentCase{"kdialog save preset", "kdialog", ArgumentCase::Request::savePreset,
                     {"--getsavefilename", "--", "<home>", "Kelvora Preset (*.kelvora)"}},
        ArgumentCase{"kdialog warning", "kdialog", ArgumentCase::Request::warning,
                     {"--title=Kelvora", "--sorry=Could not read or write this preset."}}));

// The tools present on PATH and the one that must be used.
struct ToolChoice {
    const char* name;
    std::vector<const char*> installed;
    const char* chosen;   // nullptr: none
};

void PrintTo(const ToolChoice& c, std::ostream* os) { *os << c.name; }

class ToolChoices : public DesktopDialogsTest, public ::testing::WithParamInterface<ToolChoice> {};

TEST_P(ToolChoices, ZenityIsPreferredAndWithoutEitherEveryRequestIsRefused) {
    const ToolChoice& c = GetParam();
    for (const char* tool : c.installed) tools_.install(tool);
    tools_.answer(1, "");
    auto dialogs = makeDialogs();
    EXPECT_EQ(dialogs->available(), c.chosen != nullptr);
    int answers = 0;
    // The return value says whether the request was accepted. A refused request must not call its
    // callback, neither at once nor later, which the 50 ms of loop time below would reveal.
    const bool accepted = dialogs->showWarning(std::string(kPresetError), [&] { ++answers; });
    EXPECT_EQ(accepted, c.chosen != nullptr);
    if (c.chosen == nullptr) {
        EXPECT_FALSE(dialogs->openFile(kPresetFilter, [&](std::optional<fs::path>) { ++answers; }));
        EXPECT_FALSE(dialogs->saveFile(presetSave(), [&](std::optional<fs::path>) { ++answers; }));
        EXPECT_FALSE(dialogs->busy());
        host_.runFor(50ms);
        EXPECT_EQ(answers, 0);
        EXPECT_EQ(tools_.calls(), 0);
        return;
    }
    ASSERT_TRUE(waitFor([&] { return answers > 0; }));
    // In the case with both tools kdialog is installed first, so this shows a fixed preference and
    // not the order of installation.
    EXPECT_EQ(tools_.tool(1), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Installed, ToolChoices,
                         ::testing::Values(ToolChoice{"both", {"kdialog", "zenity"}, "zenity"},
                                           ToolChoice{"kdialog only", {"kdialog"}, "kdialog"},
                                           ToolChoice{"neither", {}, nullptr}));

TEST_F(DesktopDialogsTest, ANonExecutableToolAndARelativePathEntryDoNotCount) {
    tools_.install("zenity");
    // The file stays on PATH with its name and content, so nothing but the missing execute bit can
    // make it unavailable.
    fs::permissions(tools_.bin() / "zenity", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(makeDialogs()->available());

    // "bin" relative to the current folder would find the tool were relative entries searched.
    fs::permissions(tools_.bin() / "zenity", fs::perms::owner_all);
    // The current folder belongs to the whole process, so it is put back at the end. The checks in
    // between are EXPECT, which continue after a failure and so let the restoring line run.
    const fs::path previous = fs::current_path();
    fs::current_path(root_.path());
    // Three entries: "bin", an empty one, which by convention also means the current folder, and
    // ".". With root_ as the current folder, bin/zenity exists and is executable.
    ScopedVariable relativePath("PATH", "bin::.");
    EXPECT_FALSE(makeDialogs()->available());
    fs::current_path(previous);
}

struct SaveCase {
    const char* name;
    std::string typed;          // relative to the state folder
    std::string saved;          // nothing: no answer expected beyond cancel
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveNames : public DesktopDialogsTest, public ::testing::WithParamInterface<SaveCase> {};

// What counts as an extension follows the usual path rules: "Lead.v2" has one and is kept, while
// the dot that starts ".lead" only hides the file, so the result is ".lead.kelvora".
TEST_P(SaveNames, TheDefaultExtensionIsAppendedOnlyToANameWithoutOne) {
    const SaveCase& c = GetParam();
    tools_.install("zenity");
    tools_.answer(1, (tools_.state() / c.typed).string() + "\n");
    auto dialogs = makeDialogs();
    FileAnswerRecord record;
    ASSERT_TRUE(dialogs->saveFile(presetSave(), record.callback()));
    ASSERT_TRUE(waitFor([&] { return record.answers > 0; }));
    EXPECT_EQ(record.chosen, tools_.state() / c.saved);
    // None of the resulting names exists in the state folder, so no question about replacing may
    // follow and the chooser remains the one call.
    EXPECT_EQ(tools_.calls(), 1);
    expectAllEnded(1);
}

INSTANTIATE_TEST_SUITE_P(Typed, SaveNames,
                         ::testing::Values(SaveCase{"no extension", "Lead", "Lead.kelvora"},
                                           SaveCase{"the extension", "Lead.kelvora", "Lead.kelvora"},
                                           SaveCase{"another extension", "Lead.v2", "Lead.v2"},
                                           SaveCase{"a hidden name", ".lead", ".lead.kelvora"},
                                           SaveCase{"a hostile name", std::string(kHostileName),
                                                    std::string(kHostileName) + ".kelvora"}));

// questionExit is the status of the second call, the question: 0 is yes, 1 is no, and 255 stands
// for a tool that failed, which must end the request without a file rather than count as either
// answer.
struct ReplaceCase {
    const char* name;
    int questionExit;
    bool chooserAgain;                // "No" goes back to the chooser, which then picks Other
    std::optional<std::string> saved;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceQuestion : public DesktopDialogsTest, public ::testing::WithParamInterface<ReplaceCase> {};

// The chooser asks about "name" as typed; "name.kelvora", which exists, is ours to ask about.
TEST_P(ReplaceQuestion, AnAppendedNameThatExistsIsReplacedOnlyAfterYes) {
    const ReplaceCase& c = GetParam();
    for (const char* tool : {"zenity", "kdialog"}) {
        SCOPED_TRACE(tool);
        // Clearing the folder resets the call counter and removes the first tool's records, so the
        // numbers 1 to 3 mean the same for both tools.
        fs::remove_all(tools_.state());
        fs::create_directories(tools_.state());
        // zenity wins when both are present, so the copy from the first pass has to go before
        // kdialog can be chosen. In the first pass there is nothing to remove, which is not an
        // error.
        fs::remove(tools_.bin() / "zenity");
        tools_.install(tool);
        const fs::path typed = tools_.state() / kHostileName;
        const fs::path existing = tools_.state() / (std::string(kHostileName) + ".kelvora");
        writeFile(existing, "KVV1");
        // The calls in order: the chooser returns the name without extension, the question ends
        // with the status of the case, and a second chooser picks Other.kelvora. The third answer
        // is left unused unless the user said no.
        tools_.answer(1, typed.string() + "\n");
        tools_.answer(2, "", c.questionExit);
        tools_.answer(3, (tools_.state() / "Other.kelvora").string() + "\n");

        auto dialogs = makeDialogs();
        FileAnswerRecord record;
        ASSERT_TRUE(dialogs->saveFile(presetSave(), record.callback()));
        ASSERT_TRUE(waitFor([&] { return record.answers > 0; }));
        const std::optional<fs::path> expected =
            c.saved ? std::optional<fs::path>(tools_.state() / *c.saved) : std::nullopt;
        EXPECT_EQ(record.chosen, expected);
        // Even after yes the content is unchanged: the dialogs return a path and leave the writing
        // to the caller.
        EXPECT_EQ(readFile(existing), "KVV1");

        // The file's name, its backslash doubled for the tools' escapes, above the question.
        const std::string name = "-rf it's \"quoted\" $(touch pwned) `touch pwned` back\\\\slash.kelvora";
        // Doubling applies to displayed text alone. The path given back to the chooser below keeps
        // its single backslash, or it would name another file.
        const std::string text = name + "\n" + std::string(kReplaceQuestion);
        const std::vector<std::string> question =
            std::string_view(tool) == "zenity"
                ? std::vector<std::string>{"--question", "--no-markup", "--default-cancel", "--title=Kelvora", "--text=" + text}
                : std::vector<std::string>{"--title=Kelvora", "--warningyesno=" + text};
        EXPECT_EQ(tools_.arguments(2), question);
        // Fatal on a mismatch, since the lines below read the third call's arguments, and back()
        // on an empty list is undefined.
        ASSERT_EQ(tools_.calls(), c.chooserAgain ? 3 : 2);
        if (c.chooserAgain) {
            // Back in the chooser with the name as it would be saved selected.
            const std::vector<std::string> again = tools_.arguments(3);
            if (std::string_view(tool) == "zenity") {
                EXPECT_EQ(again.back(), "--filename=" + existing.string());
            } else {
                // The list must be the command, "--", the path and the filter; the size is checked
                // before the path is read at index 2.
                ASSERT_EQ(again.size(), 4u);
                EXPECT_EQ(again[2], existing.string());
            }
        }
        // A single save request may run up to three processes one after another, and each has to
        // be reaped, not just the last.
        expectAllEnded(tools_.calls());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplaceQuestion,
                         ::testing::Values(ReplaceCase{"yes", 0, false, std::string(kHostileName) + ".kelvora"},
                                           ReplaceCase{"no", 1, true, "Other.kelvora"},
                                           ReplaceCase{"the tool failed", 255, false, std::nullopt}));

// The two ways to end an open dialog early; both must kill the tool and stay silent, but only
// after cancelAll can the object be used again.
enum class Ending { cancelAll, destruction };

class EndingADialog : public DesktopDialogsTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingADialog, ASecondRequestIsRefusedWhileOneIsOpenAndEndingItKillsAndReapsTheTool) {
    tools_.install("zenity");
    tools_.hang(1);
    auto dialogs = makeDialogs();
    int answers = 0;
    const FileAnswer counting = [&](std::optional<fs::path>) { ++answers; };
    ASSERT_TRUE(dialogs->saveFile(presetSave(), counting));
    // The tool must really be running before it is ended, or the test would pass without a process
    // to kill. Whether the shell has already turned into sleep makes no difference, as the pid
    // stays the same.
    ASSERT_TRUE(waitFor([&] { return tools_.pid(1) > 0; }));
    const pid_t pid = tools_.pid(1);

    EXPECT_FALSE(dialogs->openFile(kPresetFilter, counting));
    EXPECT_FALSE(dialogs->saveFile(presetSave(), counting));
    EXPECT_FALSE(dialogs->showWarning(std::string(kPresetError), [&] { ++answers; }));
    EXPECT_TRUE(dialogs->busy());
    // The three refused requests started no process of their own.
    EXPECT_EQ(tools_.calls(), 1);

    if (GetParam() == Ending::cancelAll) {
        dialogs->cancelAll();
        EXPECT_FALSE(dialogs->busy());
    } else {
        dialogs.reset();
    }
    // Checked straight after the ending, without running the loop, so the kill and the reaping
    // have to be finished when the call returns. gone() comes first because reaped() would itself
    // collect a zombie and hide it from this check.
    EXPECT_TRUE(gone(pid));
    EXPECT_TRUE(reaped(pid));
    EXPECT_TRUE(host_.registrations().fileDescriptors.empty());
    // Neither ending may call the callback, not even in a later turn of the loop.
    host_.runFor(50ms);
    EXPECT_EQ(answers, 0);

    if (GetParam() == Ending::cancelAll) {
        // hang.1 applies to the first call only, so this one answers normally and shows that
        // cancelling leaves nothing that blocks the next request.
        tools_.answer(2, "/music/next.kelvora\n");
        FileAnswerRecord record;
        ASSERT_TRUE(dialogs->openFile(kPresetFilter, record.callback()));
        ASSERT_TRUE(waitFor([&] { return record.answers > 0; }));
        EXPECT_EQ(record.chosen, fs::path("/music/next.kelvora"));
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingADialog, ::testing::Values(Ending::cancelAll, Ending::destruction),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             // GoogleTest allows no spaces in test names, so these are plain
                             // words.
                             return info.param == Ending::cancelAll ? "CancelAll" : "Destruction";
                         });

TEST_F(DesktopDialogsTest, TheToolGetsNoDescriptorOfTheHostBesidesItsOwnThree) {
    // Opened the way careless host code opens things: inherited by every child it starts.
    const int hostDescriptor = open("/dev/null", O_RDONLY);
    ASSERT_GE(hostDescriptor, 0);
    tools_.install("zenity");
    // The process has to stay alive while its entries under /proc are read.
    tools_.hang(1);
    auto dialogs = makeDialogs();
    ASSERT_TRUE(dialogs->openFile(kPresetFilter, [](std::optional<fs::path>) {}));
    ASSERT_TRUE(waitFor([&] { return tools_.pid(1) > 0; }));
    const fs::path descriptors = fs::path("/proc") / std::to_string(tools_.pid(1)) / "fd";
    // The script's shell may still be turning into the waiting process; its own descriptors go.
    ASSERT_TRUE(waitFor([&] {
        std::error_code error;
        // If the folder cannot be opened the iterator equals the end iterator and the distance is
        // 0, so the wait simply goes on. Three entries are reached once the shell, which holds its
        // script open, has been replaced by sleep.
        return std::distance(fs::directory_iterator(descriptors, error), fs::directory_iterator()) == 3;
    }));
    EXPECT_EQ(fs::read_symlink(descriptors / "0"), "/dev/null");
    // Output is the one stream the dialogs read, so it is a pipe; /proc shows such a link as
    // "pipe:" followed by a number in brackets.
    EXPECT_TRUE(fs::read_symlink(descriptors / "1").string().starts_with("pipe:"));
    EXPECT_EQ(fs::read_symlink(descriptors / "2"), "/dev/null");
    EXPECT_FALSE(fs::exists(descriptors / std::to_string(hostDescriptor)));
    // Ends the sleeping tool now instead of leaving it to its 60 seconds.
    dialogs->cancelAll();
    close(hostDescriptor);
}

TEST_F(DesktopDialogsTest, AnAnswerMayStartTheNextRequest) {
    tools_.install("zenity");
    tools_.answer(1, "");
    tools_.answer(2, "");
    auto dialogs = makeDialogs();
    bool warned = false;
    ASSERT_TRUE(dialogs->openFile(kPresetFilter, [&](std::optional<fs::path>) {
        // Called from inside the answer of the first request. It is accepted only if the dialogs
        // stop being busy before they call back, and the finished request must not clear the state
        // of the new one afterwards.
        EXPECT_TRUE(dialogs->showWarning(std::string(kPresetError), [&] { warned = true; }));
    }));
    ASSERT_TRUE(waitFor([&] { return warned; }));
    // The second process was the warning, so the new request did start its own tool.
    EXPECT_EQ(tools_.arguments(2).front(), "--warning");
    expectAllEnded(2);
}

// The X11 windows of an editor inside a host, made with a connection of the test's own.
class WindowTree {
public:
    explicit WindowTree(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (display_ == nullptr) throw std::runtime_error("cannot open " + display);
    }
    ~WindowTree() { XCloseDisplay(display_); }
    WindowTree(const WindowTree&) = delete;
    WindowTree& operator=(const WindowTree&) = delete;

    unsigned long child(unsigned long parent) {
        // A 10 by 10 window that is never mapped; the dialogs need its place in the tree, not its
        // picture. The server destroys it when this connection closes.
        const ::Window window = XCreateSimpleWindow(display_, parent, 0, 0, 10, 10, 0, 0, 0);
        // Xlib buffers requests. The round trip makes sure that the server knows the window before
        // the dialogs look it up over another connection.
        XSync(display_, False);
        return window;
    }
    unsigned long root() const { return DefaultRootWindow(display_); }
    // As a window manager marks the client windows it manages.
    void markManaged(unsigned long window) {
        const Atom wmState = XInternAtom(display_, "WM_STATE", False);
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the type
        // must not become a 32-bit integer. The values are the normal state and no icon window,
        // and the count of 2 passed below is in items, not bytes.
        const long normalState[2] = {1, 0};
        XChangeProperty(display_, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(normalState), 2);
        XSync(display_, False);
    }
    Display* display() const { return display_; }

private:
    Display* display_;
};

TEST_F(DesktopDialogsTest, DialogsAreAttachedToTheTopLevelWindowThatHoldsTheEditor) {
    WindowTree tree(server().displayName());
    const unsigned long hostWindow = host_.parentWindow();
    const unsigned long editorWindow = tree.child(hostWindow);
    // A reparenting window manager: frame below the root, the managed client inside it.
    const unsigned long frame = tree.child(tree.root());
    // This branch separates two rules: the topmost window below the root is the frame, but the
    // dialog must attach to the client that carries WM_STATE. The host's window has no such mark
    // from this test and is expected as the owner itself.
    const unsigned long client = tree.child(frame);
    tree.markManaged(client);
    const unsigned long editorInClient = tree.child(client);

    struct OwnerCase {
        const char* name;
        unsigned long owner;
        unsigned long attachedTo;   // 0: no attach argument
    };
    const std::vector<OwnerCase> cases{
        {"the host's window", hostWindow, hostWindow},
        {"the editor inside it", editorWindow, hostWindow},
        {"an editor in a managed client inside a frame", editorInClient, client},
        {"no owner", 0, 0},
        {"a window that does not exist", 0x3FFFFF, 0},
    };
    for (const char* tool : {"zenity", "kdialog"}) {
        fs::remove(tools_.bin() / "zenity");
        tools_.install(tool);
        for (const OwnerCase& c : cases) {
            SCOPED_TRACE(std::string(tool) + ": " + c.name);
            // The state folder is kept here, so the numbers run on over both tools: five cases
            // each, calls 1 to 5 for zenity and 6 to 10 for kdialog.
            const int call = tools_.calls() + 1;
            tools_.answer(call, "");
            // The owner is given at creation, so each case needs its own object.
            auto dialogs = makeDialogs(c.owner);
            bool closed = false;
            ASSERT_TRUE(dialogs->showWarning(std::string(kPresetError), [&] { closed = true; }));
            ASSERT_TRUE(waitFor([&] { return closed; }));
            const std::vector<std::string> arguments = tools_.arguments(call);
            // The window is written in decimal: 0x400003 would give "--attach=4194307".
            const std::string attach = "--attach=" + std::to_string(c.attachedTo);
            std::set<std::string> given(arguments.begin(), arguments.end());
            EXPECT_EQ(given.count(attach), c.attachedTo != 0 ? 1u : 0u);
            // The set above loses duplicates and the exact match misses other values, so all
            // arguments that start with "--attach" are counted too. That rules out a second owner,
            // and "--attach=0" where there is none.
            const std::size_t attachArguments =
                std::count_if(arguments.begin(), arguments.end(), [](const std::string& a) { return a.starts_with("--attach"); });
            EXPECT_EQ(attachArguments, c.attachedTo != 0 ? 1u : 0u);
            // zenity also makes itself modal to it, as the host's own dialogs are.
            EXPECT_EQ(given.count("--modal"), std::string_view(tool) == "zenity" && c.attachedTo != 0 ? 1u : 0u);
        }
    }
}

// The real zenity on the private server: it must accept the argument vectors (it exits at once
// on an option it does not know) and show a window until cancelAll ends it.
TEST_F(DesktopDialogsTest, RealZenityShowsItsWindowsAboveTheHostUntilCancelled) {
    if (access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "zenity is not installed";
    // Replaces the fixture's PATH before the dialogs are made, so that the installed program is
    // found and not a script.
    ScopedVariable systemPath("PATH", "/usr/bin:/bin");
    WindowTree tree(server().displayName());

    // Takes a snapshot of the root's children that are viewable, that is mapped along with all
    // their ancestors. Comparing two snapshots shows which windows the tool added.
    const auto topLevelWindows = [&] {
        std::set<::Window> shown;
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        // XQueryTree returns zero on failure, and the empty set then reads as no windows. The
        // child list belongs to the caller and is freed below; it is null when there are no
        // children.
        if (XQueryTree(tree.display(), tree.root(), &root, &parent, &children, &count) == 0) return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(tree.display(), children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                shown.insert(children[i]);
        }
        if (children != nullptr) XFree(children);
        return shown;
    };
    const auto titleOf = [&](::Window window) {
        // XFetchName allocates the name, which is copied into the string before it is freed. A
        // window without a title gives an empty string.
        char* name = nullptr;
        std::string title;
        if (XFetchName(tree.display(), window, &name) != 0 && name != nullptr) title = name;
        if (name != nullptr) XFree(name);
        return title;
    };

    // One object serves both passes, so the chooser also shows that a request works after
    // cancelAll ended a real tool.
    auto dialogs = makeDialogs(host_.parentWindow());
    for (const bool warning : {true, false}) {
        SCOPED_TRACE(warning ? "warning" : "save chooser");
        // Taken before the request, so windows that were already there, such as the host's, are
        // not mistaken for the dialog.
        const std::set<::Window> before = topLevelWindows();
        int answers = 0;
        const bool started = warning ? dialogs->showWarning(std::string(kPresetError), [&] { ++answers; })
                                     : dialogs->saveFile(presetSave(), [&](std::optional<fs::path>) { ++answers; });
        ASSERT_TRUE(started);
        std::optional<::Window> shown;
        ASSERT_TRUE(waitFor(
            [&] {
                for (const ::Window window : topLevelWindows()) {
                    // The warning must also carry the expected caption; for the chooser, which is
                    // given no title, any new window will do.
                    if (!before.contains(window) && (!warning || titleOf(window) == kDialogCaption)) shown = window;
                }
                // An answer ends the wait too. If zenity rejects its arguments and exits, the test
                // fails at the next check at once instead of after 30 seconds.
                return shown.has_value() || answers > 0;
            },
            kRealToolTimeout));
        ASSERT_TRUE(shown) << "zenity ended without showing a window";
        EXPECT_EQ(answers, 0);
        dialogs->cancelAll();
        // The window goes when the server notices that the killed program's connection has closed,
        // which may be slightly after cancelAll returns, so this has to wait.
        EXPECT_TRUE(waitFor([&] { return !topLevelWindows().contains(*shown); }));
        EXPECT_EQ(answers, 0);
        EXPECT_TRUE(host_.registrations().fileDescriptors.empty());
    }
}

} // namespace
} // namespace kv::platform
