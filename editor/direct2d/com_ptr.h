// An owning COM reference: released when replaced or destroyed. Editor thread only.
#pragma once

#include <unknwn.h>

#include <utility>

namespace kv {

template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller holds.
    void reset(Interface* object = nullptr) {
        if (object_ != nullptr) object_->Release();
        object_ = object;
    }
    // For a creation call's out parameter; drops what was held.
    Interface** put() {
        reset();
        return &object_;
    }
    template <typename Other>
    Other** putAs() {
        reset();
        return reinterpret_cast<Other**>(&object_);
    }

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    Interface* object_ = nullptr;
};

} // namespace kv
