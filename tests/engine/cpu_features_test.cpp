#include "engine/cpu_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kv {
namespace {

// Linux lists "avx2" among a processor's flags only when the kernel also enabled the AVX
// register state, so the list is an independent answer to the same question.
TEST(CpuFeatures, ProbeAgreesWithTheKernelsFlagList)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        bool listed = false;
        for (std::string word; words >> word;) listed = listed || word == "avx2";
        EXPECT_EQ(cpuHasUsableAvx2(), listed);
        return;
    }
    GTEST_SKIP() << "no flag list in /proc/cpuinfo";
}

} // namespace
} // namespace kv
