/*
 * Shows the common file dialogs and a message box without holding up the caller. A request is
 * stored and a message posted to a message-only window; once the thread's message loop dispatches
 * it, the modal dialog runs inside that window's procedure, and the answer is called after it
 * closes. The modal loop goes on dispatching messages, so the object may be cancelled or destroyed
 * while a dialog is open. Code that follows a dialog therefore checks the shared alive flag first
 * and the generation next. The members have no locks and rely on a single thread.
 */
#include "platform/win32/win32_dialogs.h"

#include "platform/win32/win32_module.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <commdlg.h>

#include <array>
#include <cwchar>
#include <optional>
#include <variant>

namespace kv::platform {

namespace {

constexpr UINT kRunRequest = WM_APP + 1;
// Characters of the chooser's file name buffer, terminating zero included.
constexpr std::size_t kFileNameCapacity = 2048;

// Looks the module up by an address inside it, because GetModuleHandle(nullptr) would give the
// host's executable instead. The window class is registered, used and unregistered under this same
// instance.
HINSTANCE thisModule() {
    static const HINSTANCE instance = moduleHolding(reinterpret_cast<const void*>(&thisModule));
    return instance;
}

struct OpenRequest {
    FileFilter filter;
    FileAnswer answer;
};
struct SaveRequest {
    SaveFileRequest request;
    FileAnswer answer;
};
struct WarningRequest {
    std::string text;
    ClosedAnswer closed;
};
using Request = std::variant<OpenRequest, SaveRequest, WarningRequest>;

// "Name\0pattern\0\0", the form the common dialogs read.
std::wstring filterText(const FileFilter& filter) {
    std::wstring text = widen(filter.name);
    // The zeros are appended as single characters; within a string literal, the text would be cut
    // at the first one.
    text += L'\0';
    text += widen(filter.pattern);
    text += L'\0';
    text += L'\0';
    return text;
}

std::optional<std::filesystem::path> chooseFile(HWND owner, const FileFilter& filter, const std::string& extension,
                                                bool save) {
    // OPENFILENAMEW holds bare pointers, so the filter, the extension and the name buffer must all
    // live until the dialog returns.
    const std::wstring filters = filterText(filter);
    const std::wstring defaultExtension = widen(extension);
    // Zeroed because the dialog reads the buffer as the initial file name; an empty string means
    // none.
    std::array<wchar_t, kFileNameCapacity> fileName{};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName.data();
    dialog.nMaxFile = static_cast<DWORD>(fileName.size());
    dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    // FALSE covers a cancel, an error and a path too long for the buffer alike; the caller gets no
    // file in each case.
    if (!chosen || fileName[0] == L'\0') return std::nullopt;
    return std::filesystem::path(std::wstring(fileName.data()));
}

class Win32Dialogs final : public Dialogs {
public:
    explicit Win32Dialogs(HWND owner) : owner_(owner) {
        // The object's address keeps the class names of several live editors in one process apart.
        std::swprintf(className_.data(), className_.size(), L"Kelvora.Dialogs.%p", static_cast<void*>(this));
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Win32Dialogs::windowProcedure;
        windowClass.hInstance = thisModule();
        windowClass.lpszClassName = className_.data();
        classRegistered_ = RegisterClassExW(&windowClass) != 0;
        messageWindow_ = CreateWindowExW(0, className_.data(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, thisModule(), nullptr);
        // Messages sent while the window is being created still find a null pointer here and go to
        // DefWindowProcW.
        if (messageWindow_ != nullptr) SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~Win32Dialogs() override {
        cancelAll();
        // A dialog still open returns into runPending, which sees through `alive_` that we are gone.
        *alive_ = false;
        if (messageWindow_ != nullptr) {
            // Cleared first, so that messages sent during destruction no longer reach this object.
            // The window has to go before its class, as a class with a window left cannot be
            // unregistered.
            SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, 0);
            DestroyWindow(messageWindow_);
        }
        if (classRegistered_) UnregisterClassW(className_.data(), thisModule());
    }

    bool available() const override { return messageWindow_ != nullptr; }
    // Covers both stages of a request: waiting for its message, and showing its dialog.
    bool busy() const override { return pending_.has_value() || running_; }

    bool openFile(const FileFilter& filter, FileAnswer answer) override {
        return post(OpenRequest{filter, std::move(answer)});
    }
    bool saveFile(const SaveFileRequest& request, FileAnswer answer) override {
        return post(SaveRequest{request, std::move(answer)});
    }
    bool showWarning(const std::string& text, ClosedAnswer closed) override {
        return post(WarningRequest{text, std::move(closed)});
    }

    void cancelAll() override {
        pending_.reset();
        // A request that was still waiting needs no more than the reset above: its message arrives
        // later and finds nothing to run.
        if (!running_) return;
        // Cleared at once, so a new request is accepted even before the old dialog has finished
        // closing.
        running_ = false;
        ++generation_;
        closeOpenDialogs();
    }

private:
    bool post(Request request) {
        if (!available() || busy()) return false;
        // The window belongs to this thread, so the message cannot be dispatched before `pending_`
        // is set below. Posting first means that a failure leaves no request behind that would
        // keep the object busy.
        if (!PostMessageW(messageWindow_, kRunRequest, 0, 0)) return false;
        pending_ = std::move(request);
        return true;
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32Dialogs*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == kRunRequest) {
            if (self != nullptr) self->runPending();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // The dialog's own message loop runs inside; the host may remove the editor meanwhile, which
    // destroys this object or cancels the request.
    void runPending() {
        // Happens when cancelAll dropped the request after its message had been posted.
        if (!pending_) return;
        // Moved into a local so that the request and its answer outlive this object if it is
        // destroyed while the dialog is open.
        Request request = std::move(*pending_);
        pending_.reset();
        running_ = true;
        // Remembered for finish: if the dialog opens at generation 0 and cancelAll raises it to 1,
        // the two differ and the answer is dropped.
        const unsigned generation = generation_;
        const std::shared_ptr<bool> alive = alive_;
        if (auto* open = std::get_if<OpenRequest>(&request)) {
            std::optional<std::filesystem::path> chosen = chooseFile(owner_, open->filter, {}, false);
            if (finish(alive, generation)) open->answer(std::move(chosen));
        } else if (auto* save = std::get_if<SaveRequest>(&request)) {
            std::optional<std::filesystem::path> chosen =
                chooseFile(owner_, save->request.filter, save->request.defaultExtension, true);
            if (finish(alive, generation)) save->answer(std::move(chosen));
        } else if (auto* warning = std::get_if<WarningRequest>(&request)) {
            MessageBoxW(owner_, widen(warning->text).c_str(), widen(kDialogCaption).c_str(), MB_OK | MB_ICONWARNING);
            if (finish(alive, generation)) warning->closed();
        }
    }

    // True when the answer is still wanted; the request is over either way.
    bool finish(const std::shared_ptr<bool>& alive, unsigned generation) {
        // The flag is read first because `generation_` is gone once the object is. On a mismatch
        // `running_` is left alone, as it may by then belong to a newer request.
        if (!*alive || generation != generation_) return false;
        // Cleared before the caller runs the answer, which may start the next request and would
        // otherwise be refused as busy.
        running_ = false;
        return true;
    }

    // The common dialogs and the message box are "#32770" windows owned by our owner's top-level
    // window; closing one answers it as a cancel.
    void closeOpenDialogs() {
        // With a null owner the search would compare against null and match the thread's unowned
        // dialogs, the host's among them.
        if (owner_ == nullptr) return;
        struct Search {
            HWND topLevel;
        } search{GetAncestor(owner_, GA_ROOT)};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM context) -> BOOL {
                const auto& wanted = *reinterpret_cast<const Search*>(context);
                std::array<wchar_t, 16> name{};
                // A longer class name is cut to 15 characters and so cannot equal the six of
                // "#32770".
                GetClassNameW(window, name.data(), static_cast<int>(name.size()));
                // Posted rather than sent, so the dialog closes from its own message loop after
                // cancelAll has returned, not in the middle of it.
                if (GetWindow(window, GW_OWNER) == wanted.topLevel && std::wcscmp(name.data(), L"#32770") == 0)
                    PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
    }

    HWND owner_;
    std::array<wchar_t, 80> className_{};
    bool classRegistered_ = false;
    HWND messageWindow_ = nullptr;
    std::optional<Request> pending_;
    bool running_ = false;
    // Raised by cancelAll, so that a dialog closing afterwards answers nobody.
    unsigned generation_ = 0;
    // Shared with a running runPending, whose copy keeps the flag readable after this object has
    // been destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<Dialogs> makeWin32Dialogs(void* ownerWindow) {
    return std::make_unique<Win32Dialogs>(static_cast<HWND>(ownerWindow));
}

} // namespace kv::platform
