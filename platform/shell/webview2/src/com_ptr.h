#pragma once

// Owning pointer to a COM object: one reference, released when the pointer goes.

#include <unknwn.h>

#include <utility>

namespace shell::webview2 {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already owns (a creation or out-parameter result).
  static ComPtr adopt(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  // Adds a reference of its own to an object someone else holds (an event argument).
  static ComPtr retain(T* p) {
    if (p != nullptr) p->AddRef();
    return adopt(p);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For out-parameters: drops what is held and lends the slot.
  T** put() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  // Hands the reference to the caller.
  T* detach() { return std::exchange(p_, nullptr); }

  // Another interface of the same object, or null when the object does not have it.
  template <class U>
  ComPtr<U> query() const {
    ComPtr<U> result;
    if (p_ != nullptr &&
        FAILED(p_->QueryInterface(U::iid, reinterpret_cast<void**>(result.put())))) {
      result.reset();
    }
    return result;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace shell::webview2
