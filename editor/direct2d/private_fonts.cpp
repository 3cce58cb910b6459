/*
 * Builds a private DirectWrite font collection from the files of one folder and answers, face by
 * face, which family and collection to draw with. The constructor gathers the paths and registers
 * a loader; creating the collection calls that loader back with a key, and the enumerator made
 * from it supplies the files one at a time. Early returns in the constructor leave the system
 * families and a null fallback for whatever was not reached. The destructor undoes the
 * registration last.
 */
#include "editor/direct2d/private_fonts.h"

#include <atomic>
#include <filesystem>
#include <system_error>

namespace kv {
namespace {

struct FaceFamilies {
    const wchar_t* bundled;
    const wchar_t* system;
};
// Indexed by Face.
constexpr FaceFamilies kFamilies[] = {
    {L"Inter", L"Segoe UI"},
    {L"League Spartan", L"Bahnschrift"},
    {L"JetBrains Mono", L"Consolas"},
};
constexpr const wchar_t* kSymbolFamily = L"DejaVu Sans";

// Hands DirectWrite one file reference after the other; the key of a collection is the address
// of the file list, which outlives the collection's creation.
class FileEnumerator final : public IDWriteFontFileEnumerator {
public:
    // Keeps only a reference to the list, so the vector must outlive the enumerator; the factory
    // is held by a COM reference of its own, which the destructor gives back.
    FileEnumerator(IDWriteFactory* factory, const std::vector<std::wstring>& files) : factory_(factory), files_(files) {
        factory_->AddRef();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWriteFontFileEnumerator)) {
            AddRef();
            *object = static_cast<IDWriteFontFileEnumerator*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = --references_;
        if (count == 0) delete this;
        return count;
    }

    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasCurrentFile) override {
        *hasCurrentFile = FALSE;
        // Dropping the previous file first makes GetCurrentFontFile fail after the end of the list
        // or a failed creation. The end itself is no error: S_OK with FALSE.
        current_.reset();
        if (next_ >= files_.size()) return S_OK;
        const HRESULT result = factory_->CreateFontFileReference(files_[next_++].c_str(), nullptr, current_.put());
        if (FAILED(result)) return result;
        *hasCurrentFile = TRUE;
        return S_OK;
    }
    // Before the first MoveNext and after the last file there is no current file, which gives
    // E_FAIL; otherwise the caller gets a reference of its own to release.
    HRESULT STDMETHODCALLTYPE GetCurrentFontFile(IDWriteFontFile** fontFile) override {
        *fontFile = current_.get();
        if (*fontFile == nullptr) return E_FAIL;
        (*fontFile)->AddRef();
        return S_OK;
    }

private:
    ~FileEnumerator() { factory_->Release(); }

    std::atomic<ULONG> references_{1};
    IDWriteFactory* factory_;
    const std::vector<std::wstring>& files_;
    std::size_t next_ = 0;
    ComPtr<IDWriteFontFile> current_;
};

class CollectionLoader final : public IDWriteFontCollectionLoader {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWriteFontCollectionLoader)) {
            AddRef();
            *object = static_cast<IDWriteFontCollectionLoader*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = --references_;
        if (count == 0) delete this;
        return count;
    }

    HRESULT STDMETHODCALLTYPE CreateEnumeratorFromKey(IDWriteFactory* factory, const void* key, UINT32 keySize,
                                                      IDWriteFontFileEnumerator** enumerator) override {
        // The key's bytes are themselves a pointer to the file list, hence the size check and the
        // double indirection. The new enumerator starts with one reference, which passes to the
        // caller.
        if (keySize != sizeof(const std::vector<std::wstring>*)) return E_INVALIDARG;
        const auto* files = *static_cast<const std::vector<std::wstring>* const*>(key);
        *enumerator = new FileEnumerator(factory, *files);
        return S_OK;
    }

private:
    ~CollectionLoader() = default;
    std::atomic<ULONG> references_{1};
};

std::vector<std::wstring> fontFilesIn(const std::wstring& folder) {
    std::vector<std::wstring> files;
    std::error_code error;
    // With the error code a missing folder gives an empty iteration instead of an exception, and
    // so an empty list. The extension comparison below is case-sensitive.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::wstring extension = entry.path().extension().wstring();
        if (entry.is_regular_file(error) && (extension == L".otf" || extension == L".ttf"))
            files.push_back(entry.path().wstring());
    }
    return files;
}

} // namespace

PrivateFonts::PrivateFonts(IDWriteFactory* factory, const std::wstring& fontFolder)
    : factory_(factory), files_(fontFilesIn(fontFolder)) {
    if (factory_ == nullptr || files_.empty()) return;
    loader_.reset(new CollectionLoader());
    loaderRegistered_ = SUCCEEDED(factory_->RegisterFontCollectionLoader(loader_.get()));
    if (!loaderRegistered_) return;
    const std::vector<std::wstring>* key = &files_;
    if (FAILED(factory_->CreateCustomFontCollection(loader_.get(), &key, sizeof(key), collection_.put()))) return;
    for (int face = 0; face < 3; ++face) {
        UINT32 index = 0;
        BOOL exists = FALSE;
        // A search that finds nothing still succeeds, so exists has to be checked as well.
        hasFamily_[face] = SUCCEEDED(collection_->FindFamilyName(kFamilies[face].bundled, &index, &exists)) && exists;
    }

    ComPtr<IDWriteFactory2> factory2;
    if (FAILED(factory_->QueryInterface(__uuidof(IDWriteFactory2), factory2.putAs<void>()))) return;
    ComPtr<IDWriteFontFallbackBuilder> builder;
    if (FAILED(factory2->CreateFontFallbackBuilder(builder.put()))) return;
    DWRITE_UNICODE_RANGE everything{0x0, 0x10FFFF};
    const wchar_t* symbolFamily = kSymbolFamily;
    // Covers every code point and goes in before the system's mappings, so the symbol family is
    // tried first.
    builder->AddMapping(&everything, 1, &symbolFamily, 1, collection_.get(), nullptr, nullptr, 1.0f);
    ComPtr<IDWriteFontFallback> systemFallback;
    if (SUCCEEDED(factory2->GetSystemFontFallback(systemFallback.put()))) builder->AddMappings(systemFallback.get());
    builder->CreateFontFallback(fallback_.put());
}

PrivateFonts::~PrivateFonts() {
    // The fallback and the collection are released before their loader is unregistered. The
    // factory is not owned and must still be alive here.
    fallback_.reset();
    collection_.reset();
    if (loaderRegistered_) factory_->UnregisterFontCollectionLoader(loader_.get());
}

const wchar_t* PrivateFonts::family(Face face) const {
    const auto index = static_cast<std::size_t>(face);
    return hasFamily_[index] ? kFamilies[index].bundled : kFamilies[index].system;
}

// Has to agree with family(): a bundled name goes with the private collection, a system name with
// null.
IDWriteFontCollection* PrivateFonts::collection(Face face) const {
    return hasFamily_[static_cast<std::size_t>(face)] ? collection_.get() : nullptr;
}

} // namespace kv
