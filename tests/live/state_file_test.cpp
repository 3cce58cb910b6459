// Where kelvora-live keeps its state, and the state carried from one plug-in instance to the
// next through the file; a saved state the plug-in refuses is kept, not overwritten.
#include "live/state_file.h"

#include "engine/param_ids.h"
#include "host/module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kv::live {
namespace {

namespace fs = std::filesystem;

// A null pointer stands for an unset variable, and nullopt for no usable location.
struct PathCase {
    const char* xdgConfigHome;
    const char* home;
    std::optional<fs::path> expected;
};

TEST(LiveStatePath, FollowsTheXdgRuleAndFallsBackToHome) {
    // An empty or relative XDG_CONFIG_HOME counts as unset, so those rows give the same path under
    // HOME as the null one. With no home either, there is no path at all.
    const std::vector<PathCase> cases{
        {"/srv/config", "/home/singer", fs::path("/srv/config/kelvora/live.state")},
        {nullptr, "/home/singer", fs::path("/home/singer/.config/kelvora/live.state")},
        {"", "/home/singer", fs::path("/home/singer/.config/kelvora/live.state")},
        {"relative/config", "/home/singer", fs::path("/home/singer/.config/kelvora/live.state")},
        {nullptr, "", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(liveStatePath(c.xdgConfigHome, c.home), c.expected)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
    }
}

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable string,
        // and folder_ is taken from it after the call.
        std::string pattern = (fs::temp_directory_path() / "kv-live-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::unique_ptr<host::Plugin> plugin() { return host::Plugin::load(host::defaultBundlePath()); }
    static std::vector<char> bytesOf(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

TEST_F(StateFileTest, ASavedStateCarriesTheSettingsToTheNextInstance) {
    // Neither "not" nor "there" exists in the new folder, so save has to create the missing
    // parents itself.
    const StateFile file(folder_ / "not" / "there" / "live.state");
    const auto first = plugin();
    ASSERT_EQ(first->setParameter(kKey, 2.0 / 11.0), Steinberg::kResultOk);
    ASSERT_TRUE(file.save(*first));

    // A second instance starts from its own defaults, so the key it reports after the restore can
    // come only from the file.
    const auto second = plugin();
    EXPECT_TRUE(file.restore(*second));
    EXPECT_DOUBLE_EQ(second->normalizedValue(kKey), 2.0 / 11.0);
}

TEST_F(StateFileTest, WithoutAFileThereIsNothingToRestore) {
    const auto fresh = plugin();
    EXPECT_FALSE(StateFile(folder_ / "live.state").restore(*fresh));
}

TEST_F(StateFileTest, AStateThePluginRefusesIsKeptAsideAndTheValuesStay) {
    const StateFile file(folder_ / "live.state");
    const std::string garbage = "KVN9 not a state of this plug-in";
    // The temporary stream closes at the end of this statement, which flushes the bytes before
    // restore reads them.
    std::ofstream(file.path(), std::ios::binary) << garbage;

    const auto fresh = plugin();
    const double key = fresh->normalizedValue(kKey);
    EXPECT_FALSE(file.restore(*fresh));
    EXPECT_EQ(fresh->normalizedValue(kKey), key);
    // The refused bytes now lie under refusedPath() and the normal path is free, so a later save
    // to it cannot overwrite them.
    EXPECT_FALSE(fs::exists(file.path()));
    EXPECT_EQ(bytesOf(file.refusedPath()), std::vector<char>(garbage.begin(), garbage.end()));
}

} // namespace
} // namespace kv::live
