#pragma once

// A runtime event or completion handler made from a function: the COM object the
// runtime holds and calls back on the UI thread.

#include <functional>
#include <utility>

#include "com_object.h"
#include "com_ptr.h"
#include "webview2_api.h"

namespace webview2 {

namespace detail {

template <class Interface, class A, class B>
class Callback final : public ComObject<Interface> {
 public:
  explicit Callback(std::function<HRESULT(A, B)> function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return function_(a, b); }

 private:
  std::function<HRESULT(A, B)> function_;
};

// Every handler interface has one two-argument Invoke; its arguments pick the class.
template <class Interface, class A, class B>
auto callback_for(HRESULT (STDMETHODCALLTYPE Interface::*)(A, B)) -> Callback<Interface, A, B>;

}  // namespace detail

template <class Interface>
using CallbackOf = decltype(detail::callback_for<Interface>(&Interface::Invoke));

// `function` takes Invoke's two arguments and returns the HRESULT the runtime gets.
template <class Interface, class F>
ComPtr<Interface> make_callback(F function) {
  return ComPtr<Interface>::adopt(new CallbackOf<Interface>(std::move(function)));
}

}  // namespace webview2
