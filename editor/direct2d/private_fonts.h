// The fonts the Windows canvas draws with: every font file of one folder (the bundle's
// Contents/Resources/fonts) as a private DirectWrite font collection, so the editor looks the same
// as on Linux and nothing is installed on the user's system. A face whose family the folder lacks
// falls back to the reference design's system family ("Segoe UI", "Bahnschrift", "Consolas").
// Characters the face lacks are drawn from DejaVu Sans of the same folder, then from the system's
// fallback, where DirectWrite offers a fallback builder (Windows 8.1 on). Editor thread only.
#pragma once

#include "editor/canvas.h"
#include "editor/direct2d/com_ptr.h"

#include <dwrite_2.h>

#include <string>
#include <vector>

namespace kv {

class PrivateFonts {
public:
    PrivateFonts(IDWriteFactory* factory, const std::wstring& fontFolder);
    ~PrivateFonts();
    PrivateFonts(const PrivateFonts&) = delete;
    PrivateFonts& operator=(const PrivateFonts&) = delete;

    int loadedFileCount() const { return static_cast<int>(files_.size()); }
    // The family name and the collection to find it in (null: the system's) for `face`.
    const wchar_t* family(Face face) const;
    IDWriteFontCollection* collection(Face face) const;
    // Null where DirectWrite cannot build one.
    IDWriteFontFallback* fallback() const { return fallback_.get(); }

private:
    IDWriteFactory* factory_;
    std::vector<std::wstring> files_;
    ComPtr<IDWriteFontCollectionLoader> loader_;
    bool loaderRegistered_ = false;
    ComPtr<IDWriteFontCollection> collection_;
    ComPtr<IDWriteFontFallback> fallback_;
    // Indexed by Face: whether the private collection has the bundled family.
    bool hasFamily_[3] = {};
};

} // namespace kv
