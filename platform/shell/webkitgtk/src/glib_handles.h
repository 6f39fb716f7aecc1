#pragma once

// Owning handles for what the backend takes from GLib: a counted reference (a GObject, or a
// boxed value with its own unref such as GBytes), a GError, a main-loop source and a signal
// connection. Moving transfers the ownership; destruction gives it back, once.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell::webkitgtk {

// One counted reference, released by Unref. Retain adds a reference of its own with Ref.
template <class T, auto Unref, auto Ref>
class CountedRef {
 public:
  CountedRef() = default;
  // Takes over a reference the caller already owns (a "transfer full" return).
  static CountedRef adopt(T* object) { return CountedRef(object); }
  // Adds a reference of its own (a "transfer none" pointer).
  static CountedRef retain(T* object) {
    if (object != nullptr) Ref(object);
    return CountedRef(object);
  }

  CountedRef(CountedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CountedRef& operator=(CountedRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  CountedRef(const CountedRef&) = delete;
  CountedRef& operator=(const CountedRef&) = delete;
  ~CountedRef() { reset(nullptr); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference on to whoever releases it next (a "transfer full" argument).
  T* release() { return std::exchange(object_, nullptr); }

 private:
  explicit CountedRef(T* object) : object_(object) {}
  void reset(T* object) {
    if (object_ != nullptr) Unref(object_);
    object_ = object;
  }
  T* object_ = nullptr;
};

// A GObject. Retaining sinks a floating reference (a new widget, a new JSCValue) or adds
// one.
template <class T>
void unref_object(T* object) {
  g_object_unref(object);
}
template <class T>
void sink_object(T* object) {
  g_object_ref_sink(object);
}
template <class T>
using GObjectRef = CountedRef<T, unref_object<T>, sink_object<T>>;

using GBytesRef = CountedRef<GBytes, g_bytes_unref, g_bytes_ref>;
using MainLoopRef = CountedRef<GMainLoop, g_main_loop_unref, g_main_loop_ref>;

// A string GLib made for us (g_build_filename, g_strdup_printf...).
struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

class GErrorPtr {
 public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() { g_clear_error(&error_); }
  // Takes over an error made here (g_error_new).
  explicit GErrorPtr(GError* error) : error_(error) {}
  GError** out() { return &error_; }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ != nullptr ? error_->message : ""; }

 private:
  GError* error_ = nullptr;
};

// A source attached to the thread's default main context (g_idle_add, g_timeout_add,
// g_unix_signal_add...), removed when this goes unless it has ended by itself. A callback
// that returns G_SOURCE_REMOVE calls ended() first, since its id may then be given again.
class MainSource {
 public:
  MainSource() = default;
  explicit MainSource(guint id) : id_(id) {}
  MainSource(MainSource&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  MainSource& operator=(MainSource&& other) noexcept {
    if (this != &other) {
      remove();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  MainSource(const MainSource&) = delete;
  MainSource& operator=(const MainSource&) = delete;
  ~MainSource() { remove(); }

  explicit operator bool() const { return id_ != 0; }
  void ended() { id_ = 0; }
  void remove() {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }

 private:
  guint id_ = 0;
};

// A signal handler, disconnected when this goes. The instance outlives it.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::exchange(other.instance_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

 private:
  void disconnect() {
    if (id_ != 0) g_signal_handler_disconnect(instance_, std::exchange(id_, 0));
  }
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace shell::webkitgtk
