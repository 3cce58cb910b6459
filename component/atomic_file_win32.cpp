// The Windows form of writeFileAtomically: the same temporary-then-rename sequence with the Win32
// file calls, the rename replacing the old file in one step.
#include "component/atomic_file.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <system_error>

namespace kv {
namespace {

bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

// Beside the target and unique to this process and call, so two saves never share one.
std::filesystem::path temporaryPathFor(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::wstring name(L".");
    name += path.filename().wstring();
    name += L'.';
    name += std::to_wstring(GetCurrentProcessId());
    name += L'.';
    name += std::to_wstring(++counter);
    name += L".tmp";
    return path.parent_path() / name;
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temporary = temporaryPathFor(path);
    // CREATE_NEW refuses an existing name, link or not, as O_EXCL does.
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = writeAll(file, bytes) && FlushFileBuffers(file) != 0;
    const bool closed = CloseHandle(file) != 0;
    if (written && closed &&
        MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return true;
    }
    std::error_code error;
    std::filesystem::remove(temporary, error);
    return false;
}

} // namespace kv
