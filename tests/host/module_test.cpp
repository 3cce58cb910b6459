/*
 * Pins down how loading a plug-in fails and what the user is told, and that the default bundle
 * path follows KV_BUNDLE. The failure tests lay out a missing or broken bundle in a temporary
 * folder that the fixture makes and removes around them. They then go through messageOf, which
 * turns a thrown HostError into text to compare.
 */
#include "host/module.h"
#include "host/plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kv::host {
namespace {

namespace fs = std::filesystem;

std::string messageOf(const std::string& path) {
    try {
        Module::load(path);
    } catch (const HostError& error) {
        return error.what();
    }
    // Reached only when nothing was thrown, so an unexpected success shows up as a text mismatch.
    return "loaded";
}

class ModuleFailures : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "kv-host-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(ModuleFailures, MissingPathIsNamedInTheError) {
    const std::string missing = (folder_ / "Nothing.vst3").string();
    EXPECT_EQ(messageOf(missing), "no VST 3 plug-in at " + missing);
    EXPECT_EQ(messageOf(""), "no plug-in path given");
}

TEST_F(ModuleFailures, BundleWithoutBinaryNamesTheExpectedFile) {
    fs::create_directories(folder_ / "Empty.vst3" / "Contents");
    const std::string message = messageOf((folder_ / "Empty.vst3").string());
    EXPECT_NE(message.find("Contents/x86_64-linux/Empty.so"), std::string::npos) << message;
}

TEST_F(ModuleFailures, FileThatIsNoLibraryReportsTheLoaderError) {
    const fs::path binary = folder_ / "Fake.vst3" / "Contents" / "x86_64-linux" / "Fake.so";
    fs::create_directories(binary.parent_path());
    std::ofstream(binary) << "not an ELF file";
    const std::string message = messageOf((folder_ / "Fake.vst3").string());
    // rfind with position 0 is a starts-with test, which leaves the text after the colon open.
    EXPECT_EQ(message.rfind("cannot load " + binary.string() + ": ", 0), 0u) << message;
    EXPECT_THROW(Plugin::load(binary.string()), HostError);
}

TEST(ModuleBundlePath, ComesFromTheEnvironment) {
    const char* saved = std::getenv("KV_BUNDLE");
    // Copied because the setenv and unsetenv calls below may invalidate the pointer from getenv.
    const std::string restore = saved != nullptr ? saved : "";
    setenv("KV_BUNDLE", "/somewhere/KelvoraV1.vst3", 1);
    EXPECT_EQ(defaultBundlePath(), "/somewhere/KelvoraV1.vst3");
    unsetenv("KV_BUNDLE");
    EXPECT_EQ(defaultBundlePath(), "");
    if (saved != nullptr) setenv("KV_BUNDLE", restore.c_str(), 1);
}

} // namespace
} // namespace kv::host
