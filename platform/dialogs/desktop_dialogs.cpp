#include "platform/dialogs/desktop_dialogs.h"

#include "platform/linux/run_loop_callbacks.h"
#include "platform/dialogs/child_process.h"
#include "platform/dialogs/dialog_commands.h"
#include "platform/dialogs/top_level_window.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <system_error>
#include <utility>

namespace kv::platform {

using namespace Steinberg;
using Steinberg::Linux::IRunLoop;

namespace {

// A tool closes its output as it exits; the kernel may need a moment more before the process
// can be reaped, and the run loop is asked again this often until it can.
constexpr Linux::TimerInterval kReapRetryMs = 10;


bool somethingIsAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

class DesktopDialogs final : public Dialogs {
public:
    DesktopDialogs(IRunLoop& runLoop, unsigned long ownerWindow)
        : runLoop_(&runLoop), ownerWindow_(ownerWindow), outputHandler_(owned(new DescriptorCallback([this] { onOutputReadable(); }))),
          reapTimer_(owned(new TimerCallback([this] { onReapTimer(); }))) {}
    ~DesktopDialogs() override {
        cancelAll();
        outputHandler_->detach();
        reapTimer_->detach();
    }
    DesktopDialogs(const DesktopDialogs&) = delete;
    DesktopDialogs& operator=(const DesktopDialogs&) = delete;

    bool available() const override { return findDialogTool().has_value(); }
    bool busy() const override { return request_.has_value(); }

    bool openFile(const FileFilter& filter, FileAnswer answer) override {
        SaveFileRequest settings;
        settings.filter = filter;
        return begin(Step::choosingToOpen, std::move(settings), std::move(answer), {});
    }
    bool saveFile(const SaveFileRequest& request, FileAnswer answer) override {
        return begin(Step::choosingToSave, request, std::move(answer), {});
    }
    bool showWarning(const std::string& text, ClosedAnswer closed) override {
        return begin(Step::showingWarning, {}, {}, std::move(closed), text);
    }

    void cancelAll() override {
        stopWatching();
        request_.reset();   // kills and reaps a tool still running
    }

    void onOutputReadable() {
        if (!request_ || !request_->child || !request_->child->readAvailableOutput()) return;
        runLoop_->unregisterEventHandler(outputHandler_);
        outputWatched_ = false;
        reapOrRetry();
    }

    void onReapTimer() {
        if (!request_ || !request_->child) {
            stopReapTimer();
            return;
        }
        reapOrRetry();
    }

private:
    enum class Step { choosingToOpen, choosingToSave, askingToReplace, showingWarning };

    // The request in flight: a chooser, then for a save perhaps the question and the chooser
    // again, all with the tool found when it began.
    struct Request {
        DialogTool tool;
        DialogWindowOwner owner;
        SaveFileRequest settings;
        FileAnswer fileAnswer;
        ClosedAnswer closedAnswer;
        Step step = Step::choosingToOpen;
        std::filesystem::path replacing;   // while asking
        std::optional<ChildProcess> child;
    };

    bool begin(Step step, SaveFileRequest settings, FileAnswer fileAnswer, ClosedAnswer closedAnswer,
               const std::string& text = {}) {
        if (request_) return false;
        const std::optional<DialogTool> tool = findDialogTool();
        if (!tool) return false;
        const DialogWindowOwner owner{topLevelWindowOf(ownerWindow_)};
        Request& request = request_.emplace();
        request.tool = *tool;
        request.owner = owner;
        request.settings = std::move(settings);
        request.fileAnswer = std::move(fileAnswer);
        request.closedAnswer = std::move(closedAnswer);
        const DialogToolKind kind = tool->kind;
        const bool started =
            step == Step::showingWarning
                ? runStep(step, warningArguments(kind, text, owner))
                : runStep(step, chooserArguments(kind, step == Step::choosingToSave ? ChooserMode::save : ChooserMode::open,
                                                 request.settings.filter, homeFolder(), owner));
        if (!started) request_.reset();
        return started;
    }

    bool runStep(Step step, const std::vector<std::string>& arguments) {
        request_->child.reset();
        std::optional<ChildProcess> child = ChildProcess::start(request_->tool.executable, arguments);
        if (!child) return false;
        if (runLoop_->registerEventHandler(outputHandler_, child->outputDescriptor()) != kResultOk) return false;
        outputWatched_ = true;
        request_->step = step;
        request_->child.emplace(std::move(*child));
        return true;
    }

    void reapOrRetry() {
        if (const std::optional<ChildExit> exit = request_->child->tryReap()) {
            stopReapTimer();
            finishStep(*exit);
            return;
        }
        if (reapTimerRunning_) return;
        reapTimerRunning_ = runLoop_->registerTimer(reapTimer_, kReapRetryMs) == kResultOk;
        if (reapTimerRunning_) return;
        // Without a timer there is no later chance to reap; the tool has given its answer.
        request_->child->kill();
        finishStep(ChildExit{std::nullopt});
    }

    // Every path below ends in an answer or in the next step's child; after an answer, whose
    // callback may start a request or destroy these dialogs, nothing here is touched.
    void finishStep(ChildExit exit) {
        Request& request = *request_;
        const bool toolSucceeded = exit.exitCode.value_or(0) == 0 && !request.child->outputOverflowed();
        const std::optional<std::filesystem::path> chosen =
            toolSucceeded ? chosenPath(request.child->output()) : std::nullopt;
        switch (request.step) {
        case Step::choosingToOpen: answerFile(chosen); return;
        case Step::choosingToSave: {
            if (!chosen) {
                answerFile(std::nullopt);
                return;
            }
            const std::filesystem::path target = withDefaultExtension(*chosen, request.settings.defaultExtension);
            // The chooser asked about the name as typed; the name it becomes is ours to ask about.
            if (target == *chosen || !somethingIsAt(target)) {
                answerFile(target);
                return;
            }
            request.replacing = target;
            const std::string question = target.filename().string() + "\n" + request.settings.replaceQuestion;
            if (!runStep(Step::askingToReplace, replaceQuestionArguments(request.tool.kind, question, request.owner)))
                answerFile(std::nullopt);
            return;
        }
        case Step::askingToReplace:
            if (exit.exitCode == 0) {
                answerFile(request.replacing);
            } else if (exit.exitCode == 1) {
                // "No" goes back to the chooser with the name selected, as a chooser's own
                // question does.
                if (!runStep(Step::choosingToSave, chooserArguments(request.tool.kind, ChooserMode::save, request.settings.filter,
                                                                    request.replacing, request.owner)))
                    answerFile(std::nullopt);
            } else {
                // No clear answer (the tool failed, or its status was taken): nothing is replaced.
                answerFile(std::nullopt);
            }
            return;
        case Step::showingWarning: answerClosed(); return;
        }
    }

    void answerFile(std::optional<std::filesystem::path> chosen) {
        FileAnswer answer = std::move(request_->fileAnswer);
        request_.reset();
        if (answer) answer(std::move(chosen));
    }

    void answerClosed() {
        ClosedAnswer closed = std::move(request_->closedAnswer);
        request_.reset();
        if (closed) closed();
    }

    void stopReapTimer() {
        if (!reapTimerRunning_) return;
        runLoop_->unregisterTimer(reapTimer_);
        reapTimerRunning_ = false;
    }

    void stopWatching() {
        if (outputWatched_) runLoop_->unregisterEventHandler(outputHandler_);
        outputWatched_ = false;
        stopReapTimer();
    }

    IPtr<IRunLoop> runLoop_;
    unsigned long ownerWindow_;
    IPtr<DescriptorCallback> outputHandler_;
    IPtr<TimerCallback> reapTimer_;
    bool outputWatched_ = false;
    bool reapTimerRunning_ = false;
    std::optional<Request> request_;
};

} // namespace

std::unique_ptr<Dialogs> makeDesktopDialogs(IRunLoop& runLoop, unsigned long ownerWindow) {
    return std::make_unique<DesktopDialogs>(runLoop, ownerWindow);
}

} // namespace kv::platform
