/*
 * Writes parameter snapshots to preset files, reads them back and applies them to a model. Reading
 * yields either a complete snapshot or nothing, and takes the live bypass value from the caller to
 * put in place of the stored one. Applying then compares that snapshot with the model and sends
 * the differences through an edit sink. The cases also cover older file tags, malformed content,
 * and writes that fail and must leave the folder as it was.
 */
#include "component/preset_file.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "state_test_blocks.h"
#include "storing_edit_sink.h"
#include "tests/support/model_bytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class PresetFolder : public testing::Test {
protected:
    void SetUp() override {
        const auto seed = std::random_device{}();
        // The process id and a random number together keep parallel runs and successive tests from
        // sharing a folder.
        folder_ = fs::temp_directory_path() /
                  ("kv-preset-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code error;
        // Write permission comes back first, because one test takes it away and the entries could
        // not be deleted without it. The error_code overloads report problems without throwing, so
        // cleanup cannot end the run.
        fs::permissions(folder_, fs::perms::owner_all, error);
        fs::remove_all(folder_, error);
    }
    fs::path folder_;
};

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes and skip no whitespace. A file that cannot be opened
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts direct entries only. The tests expect 1 after a save, so a leftover temporary file would
// show up as a second entry.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(PresetFolder, SavedSoundLoadsBackExceptBypass) {
    ParamSnapshot sound = distinctValues(0.42);
    // Differs from the 0.0 passed when loading, so the result shows which of the two values was
    // used.
    sound[kBypass] = 1;
    const fs::path path = folder_ / "Mine.kelvora";
    ASSERT_TRUE(writePresetFile(path, sound));

    const std::vector<std::uint8_t> bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), kPresetFileSize);
    // The layout is a four-byte tag followed by one 8-byte double per parameter in id order, which
    // puts parameter id at byte 4 + 8 * id.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KVV1");
    // Bypass is stored as given; it is replaced only on loading.
    EXPECT_EQ(readDoubleAt(bytes, 4 + 8 * kBypass), 1);
    EXPECT_EQ(readDoubleAt(bytes, 4 + 8 * kRetune), sound[kRetune]);
    EXPECT_EQ(readDoubleAt(bytes, 4 + 8 * stepSpeedId(64)), sound[stepSpeedId(64)]);

    const std::optional<ParamSnapshot> loaded = readPresetValues(path, 0.0);
    ASSERT_TRUE(loaded);
    ParamSnapshot expected = sound;
    expected[kBypass] = 0;
    EXPECT_EQ(*loaded, expected);
    EXPECT_EQ(entriesIn(folder_), 1u);
}

TEST_F(PresetFolder, SavingOverAnOlderFileReplacesIt) {
    const fs::path path = folder_ / "Same.kelvora";
    ASSERT_TRUE(writePresetFile(path, distinctValues(0.1)));
    ASSERT_TRUE(writePresetFile(path, distinctValues(0.2)));
    // Passing the bypass value of the second snapshot makes the whole snapshot comparable in one
    // step. An empty result compares unequal and fails too.
    EXPECT_EQ(readPresetValues(path, distinctValues(0.2)[kBypass]), distinctValues(0.2));
    EXPECT_EQ(entriesIn(folder_), 1u);
}

// Writing past RLIMIT_FSIZE fails even for root, unlike a read-only folder, so it stands in for
// a full disk; the earlier good file must survive and no temporary may be left behind.
TEST_F(PresetFolder, FailedWriteKeepsTheOldFile) {
    const fs::path path = folder_ / "Good.kelvora";
    ASSERT_TRUE(writePresetFile(path, distinctValues(0.3)));
    const std::vector<std::uint8_t> good = fileBytes(path);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
    // the write call returns an error that the code under test can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so it can be raised again without privileges. 1000 bytes is well
    // below a full file: 349 doubles are still too few for the current tag, and they alone take
    // 2792 bytes.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are restored, so
    // that a failed check cannot leave them changed for later tests or cut off the test output.
    const bool written = writePresetFile(path, distinctValues(0.9));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(path), good);
    EXPECT_EQ(entriesIn(folder_), 1u);
}

// The third value separates "the setup was impossible" from "the write failed", which lets the
// caller skip instead of passing or failing wrongly.
enum class WriteResult { kWritten, kFailed, kNoUnprivilegedUser };

// Root may write into any folder, so as root the write runs in a child that has become "nobody".
WriteResult writeWithoutPrivileges(const fs::path& path, const ParamSnapshot& values) {
    if (::geteuid() != 0) return writePresetFile(path, values) ? WriteResult::kWritten : WriteResult::kFailed;
    const pid_t child = ::fork();
    // The child reports through its exit code: 0 for a failed write, 1 for a successful one, 2 if
    // it could not change user. It leaves with _exit so that it neither runs the exit handlers
    // inherited from the parent nor flushes copied output buffers a second time.
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group must change first; after setuid the process no longer has the right to change
        // it.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        ::_exit(writePresetFile(path, values) ? 1 : 0);
    }
    int status = 0;
    // A child ended by a signal has no exit code and is counted here as well.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return WriteResult::kNoUnprivilegedUser;
    switch (WEXITSTATUS(status)) {
    case 0: return WriteResult::kFailed;
    case 1: return WriteResult::kWritten;
    default: return WriteResult::kNoUnprivilegedUser;
    }
}

TEST_F(PresetFolder, UnwritableFolderFailsAndKeepsTheOldFile) {
    const fs::path path = folder_ / "Good.kelvora";
    ASSERT_TRUE(writePresetFile(path, distinctValues(0.3)));
    const std::vector<std::uint8_t> good = fileBytes(path);
    // Only write permission is removed. Read and execute remain for everyone, so the folder can
    // still be listed and the old file opened, also by the child that runs as another user.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    const WriteResult result = writeWithoutPrivileges(path, distinctValues(0.9));
    if (result == WriteResult::kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(result, WriteResult::kFailed);
    EXPECT_EQ(fileBytes(path), good);
    EXPECT_EQ(entriesIn(folder_), 1u);
}

TEST_F(PresetFolder, MissingFolderOrFolderInTheWayFails) {
    EXPECT_FALSE(writePresetFile(folder_ / "absent" / "x.kelvora", distinctValues(0.3)));
    // The inner folder makes the target non-empty, so a plain remove could not clear the way for
    // the file either.
    fs::create_directories(folder_ / "taken.kelvora" / "inside");
    EXPECT_FALSE(writePresetFile(folder_ / "taken.kelvora", distinctValues(0.3)));
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.kelvora" / "inside"));
    // Also shows that saving into "absent" did not create that folder.
    EXPECT_EQ(entriesIn(folder_), 1u);
    EXPECT_FALSE(readPresetValues(folder_ / "absent.kelvora", 0.0));
    EXPECT_FALSE(readPresetValues(folder_ / "taken.kelvora", 0.0));
}

struct OlderFileCase {
    const char* tag;
    // Number of leading parameter ids that a file with this tag holds.
    int storedCount;
};

class PresetOlderFile : public testing::TestWithParam<OlderFileCase> {};

TEST_P(PresetOlderFile, FillsWhatItDoesNotStore) {
    const OlderFileCase c = GetParam();
    const ParamSnapshot stored = distinctValues(0.27);
    TestBlock file;
    file.tag(c.tag).values(stored, c.storedCount).fill(0xff, 3);   // trailing bytes are ignored

    const std::optional<ParamSnapshot> values = readPresetValues(file.bytes, 1.0);
    ASSERT_TRUE(values);
    ParamSnapshot expected = defaultPlainValues();
    // These four values take precedence over the catalogue defaults when the file does not reach
    // their ids. The loop below overwrites them where it does, as with the current tag, which
    // stores everything.
    expected[kTransition] = 0;
    expected[kTolerance] = 6.5;
    expected[kHold] = 0;
    expected[kVibrato] = 0;
    for (int id = 0; id < c.storedCount; ++id) expected[static_cast<size_t>(id)] = stored[static_cast<size_t>(id)];
    // Set after the loop, since the stored values include bypass and would otherwise win over the
    // live 1.0.
    expected[kBypass] = 1.0;
    EXPECT_EQ(*values, expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, PresetOlderFile,
                         testing::Values(OlderFileCase{"KV01", 24}, OlderFileCase{"KV02", 28},
                                         OlderFileCase{"KV04", 141}, OlderFileCase{"KVV1", kParamCount}),
                         [](const auto& info) { return std::string(info.param.tag); });

struct RefusedFileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Everything except one value is a default, so a refusal can be traced to that value alone.
TestBlock currentFileWith(int id, double value) {
    ParamSnapshot values = defaultPlainValues();
    values[static_cast<size_t>(id)] = value;
    TestBlock file;
    file.tag("KVV1").values(values, kParamCount);
    return file;
}

class PresetRefusal : public testing::TestWithParam<RefusedFileCase> {};

// The short files sit just under what their tag requires: KV01 needs 24 doubles and gets 23, and
// KV04 needs 4 + 8 * 141 = 1132 bytes and gets 1131. Unknown tags are refused even when a full set
// of valid values follows.
TEST_P(PresetRefusal, IsRefusedAndChangesNothing) {
    ComponentModel model;
    makeBusy(model);
    const auto before = modelBytes(model);
    EXPECT_FALSE(readPresetValues(GetParam().bytes, 0.0));
    EXPECT_EQ(modelBytes(model), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresetRefusal,
    testing::Values(
        RefusedFileCase{"Empty", {}},
        RefusedFileCase{"ThreeBytes", {'K', 'V', 'V'}},
        RefusedFileCase{"TagOnly", TestBlock().tag("KVV1").bytes},
        RefusedFileCase{"UnknownTag", TestBlock().tag("KV03").values(defaultPlainValues(), kParamCount).bytes},
        RefusedFileCase{"StateTag", TestBlock().tag("KVN5").values(defaultPlainValues(), kParamCount).bytes},
        RefusedFileCase{"Current349Doubles", TestBlock().tag("KVV1").values(defaultPlainValues(), 349).bytes},
        RefusedFileCase{"Version4ShortByOneByte",
                        [] { auto b = TestBlock().tag("KV04").values(defaultPlainValues(), 141).bytes; b.pop_back(); return b; }()},
        RefusedFileCase{"Version1With23Doubles", TestBlock().tag("KV01").values(defaultPlainValues(), 23).bytes},
        RefusedFileCase{"Transpose13", currentFileWith(kTranspose, 13).bytes},
        RefusedFileCase{"NotANumber", currentFileWith(kFormant, std::numeric_limits<double>::quiet_NaN()).bytes},
        RefusedFileCase{"Infinity", currentFileWith(kRingRate, std::numeric_limits<double>::infinity()).bytes},
        RefusedFileCase{"StepNoteBelowAuto", currentFileWith(stepNoteId(40), -1.5).bytes},
        // Even the value that is replaced by the live one must be valid in the file.
        RefusedFileCase{"BypassOutOfRange", currentFileWith(kBypass, 2).bytes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PresetApply, EveryChangedValueIsSentQuantizedAndLocksDoNotApply) {
    ComponentModel model;
    StoringEditSink sink(model);
    model.presetLocks[kRetune] = 1;
    ParamSnapshot values = model.plainSnapshot();
    values[kRetune] = 120;
    values[stepNoteId(1)] = 60.4;
    values[kFormant] = model.plainSnapshot()[kFormant] + 0.000001;   // within tolerance: no edit
    applyPreset(values, model, sink);

    // Three values differ from the model, but the tiny kFormant change is dropped, which leaves
    // two edits.
    ASSERT_EQ(sink.edits.size(), 2u);
    EXPECT_EQ(sink.edits[0].first, kRetune);
    // 60.4 is rounded to 60 before it is normalized and sent.
    EXPECT_EQ(sink.edits[1], std::make_pair(stepNoteId(1), toNormalized(stepNoteId(1), 60)));
    EXPECT_DOUBLE_EQ(toPlain(kRetune, model.normalized(kRetune)), 120);
    // One mark covers the whole preset, however many edits it sends.
    EXPECT_EQ(sink.dirtyMarks, 1);
    EXPECT_EQ(model.presetLocks[kRetune], 1);
}

TEST(PresetApply, BypassStaysAtItsLiveValue) {
    for (double liveBypass : {0.0, 1.0}) {
        ComponentModel model;
        StoringEditSink sink(model);
        model.storeNormalized(kBypass, liveBypass);
        ParamSnapshot file = defaultPlainValues();
        // The file holds the opposite of the live value, so a stored bypass that got through would
        // be noticed in both rounds.
        file[kBypass] = 1.0 - liveBypass;
        TestBlock block;
        block.tag("KVV1").values(file, kParamCount);
        const std::optional<ParamSnapshot> values = readPresetValues(block.bytes, model.plainSnapshot()[kBypass]);
        ASSERT_TRUE(values);
        applyPreset(*values, model, sink);
        EXPECT_EQ(model.normalized(kBypass), liveBypass);
        // Storing the live value directly in the model above is not recorded as an edit, and all
        // other file values equal the model's, so nothing may be sent.
        EXPECT_TRUE(sink.edits.empty());
    }
}

} // namespace
} // namespace kv
