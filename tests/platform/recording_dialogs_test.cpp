// The editor's tests rely on RecordingDialogs keeping the rules of the desktop dialogs; this is
// the sequence they use: a save, a failure reported from inside its answer, the next request.
#include "tests/support/recording_dialogs.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

namespace fs = std::filesystem;

const platform::SaveFileRequest kPresetSave{{"Kelvora Preset (*.kelvora)", "*.kelvora"}, "kelvora", "Replace it?"};

TEST(RecordingDialogs, OneDialogAtATimeAnsweredWhenTheTestSaysWithRoomForTheNextInsideTheAnswer) {
    RecordingDialogs dialogs;
    std::optional<fs::path> saved;
    bool warningClosed = false;
    ASSERT_TRUE(dialogs.saveFile(kPresetSave, [&](std::optional<fs::path> chosen) {
        saved = chosen;
        EXPECT_TRUE(dialogs.showWarning("Could not read or write this preset.", [&] { warningClosed = true; }));
    }));
    EXPECT_FALSE(dialogs.openFile(kPresetSave.filter, [](std::optional<fs::path>) { ADD_FAILURE(); }));
    EXPECT_EQ(dialogs.refusedRequests, 1);

    dialogs.choose("/music/Lead.kelvora");
    EXPECT_EQ(saved, fs::path("/music/Lead.kelvora"));
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].kind, RecordingDialogs::Kind::saveFile);
    EXPECT_EQ(dialogs.requests[0].defaultExtension, "kelvora");
    EXPECT_EQ(dialogs.lastRequest().kind, RecordingDialogs::Kind::warning);
    EXPECT_TRUE(dialogs.busy());
    dialogs.dismiss();
    EXPECT_TRUE(warningClosed);
    EXPECT_FALSE(dialogs.busy());

    ASSERT_TRUE(dialogs.openFile(kPresetSave.filter, [](std::optional<fs::path>) { ADD_FAILURE(); }));
    dialogs.cancelAll();
    EXPECT_FALSE(dialogs.busy());

    dialogs.toolAvailable = false;
    EXPECT_FALSE(dialogs.available());
    EXPECT_FALSE(dialogs.showWarning("text", [] { ADD_FAILURE(); }));
    EXPECT_EQ(dialogs.refusedRequests, 2);
}

} // namespace
} // namespace kv::test
