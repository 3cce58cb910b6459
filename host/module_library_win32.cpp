/*
 * Implements the Windows half of module loading on LoadLibraryW and GetProcAddress, with the
 * library passed around as a void pointer and cast back to HMODULE where the system needs it.
 * enter demands InitDll and a true result from it; exit calls ExitDll only when it is exported.
 */
#include "host/module_library.h"

#include "host/module.h"

#include <windows.h>

namespace kv::host::library {

namespace {

using InitDllFunction = bool (*)();
using ExitDllFunction = bool (*)();

// The system's own text for the last error, on one line.
std::string lastErrorText() {
    // Read first, because later system calls may replace the thread's last error.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, which is why LocalFree
    // follows once the characters are copied. Ignoring inserts leaves placeholders such as %1 as
    // they are, since no arguments are passed.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    const std::u8string utf8 = std::filesystem::path(wide).u8string();
    std::string message(utf8.begin(), utf8.end());
    // With no system text, code 126 reads "error 126".
    return message.empty() ? "error " + std::to_string(code) : message;
}

} // namespace

std::filesystem::path bundleBinary(const std::filesystem::path& bundleFolder) {
    return bundleFolder / "Contents" / "x86_64-win" / (bundleFolder.stem().wstring() + L".vst3");
}

void* open(const std::filesystem::path& binary) {
    HMODULE library = LoadLibraryW(binary.c_str());
    if (library == nullptr) throw HostError("cannot load " + binary.string() + ": " + lastErrorText());
    return library;
}

void* symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void enter(void* library, const std::string& binaryName) {
    auto entry = reinterpret_cast<InitDllFunction>(symbol(library, "InitDll"));
    if (entry == nullptr) throw HostError(binaryName + " does not export InitDll");
    if (!entry()) throw HostError(binaryName + ": InitDll failed");
}

void exit(void* library) {
    if (auto exitModule = reinterpret_cast<ExitDllFunction>(symbol(library, "ExitDll"))) exitModule();
}

} // namespace kv::host::library
