// Dialogs for tests that need no desktop: every accepted request is recorded, and stays open
// until the test answers it. Keeps the rules of the real dialogs that callers depend on: one
// dialog at a time (a second request is refused), nothing accepted while unavailable, answers
// dropped by cancelAll, and an answer that may start the next request.
#pragma once

#include "platform/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

class RecordingDialogs final : public platform::Dialogs {
public:
    enum class Kind { openFile, saveFile, warning };
    struct Request {
        Kind kind;
        platform::FileFilter filter;               // choosers
        std::string defaultExtension;              // save
        std::string replaceQuestion;               // save
        std::string text;                          // warning
    };

    // Accepted requests, oldest first; answered ones stay.
    std::vector<Request> requests;
    // Requests refused because another was open or the dialogs were unavailable.
    int refusedRequests = 0;
    // False plays a desktop without a dialog tool.
    bool toolAvailable = true;

    bool available() const override { return toolAvailable; }
    bool busy() const override { return open_.has_value(); }

    bool openFile(const platform::FileFilter& filter, platform::FileAnswer answer) override {
        return accept({Kind::openFile, filter, {}, {}, {}}, std::move(answer), {});
    }
    bool saveFile(const platform::SaveFileRequest& request, platform::FileAnswer answer) override {
        return accept({Kind::saveFile, request.filter, request.defaultExtension, request.replaceQuestion, {}},
                      std::move(answer), {});
    }
    bool showWarning(const std::string& text, platform::ClosedAnswer closed) override {
        return accept({Kind::warning, {}, {}, {}, text}, {}, std::move(closed));
    }
    void cancelAll() override { open_.reset(); }

    // The open chooser answers `path`, as the real dialogs would deliver it (for a save, with
    // the extension already appended and the replace question already answered).
    void choose(const std::filesystem::path& path) {
        ASSERT_TRUE(open_ && open_->fileAnswer) << "no file chooser is open";
        finish(path);
    }
    // The open chooser is cancelled, or the open warning closed.
    void dismiss() {
        ASSERT_TRUE(open_) << "no dialog is open";
        finish(std::nullopt);
    }

    const Request& lastRequest() const { return requests.back(); }

private:
    struct Open {
        platform::FileAnswer fileAnswer;
        platform::ClosedAnswer closedAnswer;
    };

    bool accept(Request request, platform::FileAnswer fileAnswer, platform::ClosedAnswer closedAnswer) {
        if (open_ || !toolAvailable) {
            ++refusedRequests;
            return false;
        }
        requests.push_back(std::move(request));
        open_ = Open{std::move(fileAnswer), std::move(closedAnswer)};
        return true;
    }

    void finish(std::optional<std::filesystem::path> chosen) {
        Open answering = std::move(*open_);
        open_.reset();
        if (answering.fileAnswer) answering.fileAnswer(std::move(chosen));
        if (answering.closedAnswer) answering.closedAnswer();
    }

    std::optional<Open> open_;
};

} // namespace kv::test
