#pragma once

// A runtime event or completion handler made from a function: the COM object the
// runtime holds and calls back on the UI thread.

#include <functional>
#include <utility>

#include "com_object.h"
#include "com_ptr.h"
#include "webview2_api.h"

namespace shell::webview2 {

namespace detail {

template <class Interface, class... Arguments>
class Callback final : public ComObject<Interface> {
 public:
  explicit Callback(std::function<HRESULT(Arguments...)> function)
      : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return function_(arguments...);
  }

 private:
  std::function<HRESULT(Arguments...)> function_;
};

// Every handler interface has one Invoke; its arguments pick the class.
template <class Interface, class... Arguments>
auto callback_for(HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...))
    -> Callback<Interface, Arguments...>;

}  // namespace detail

template <class Interface>
using CallbackOf = decltype(detail::callback_for<Interface>(&Interface::Invoke));

// `function` takes Invoke's arguments and returns the HRESULT the runtime gets.
template <class Interface, class F>
ComPtr<Interface> make_callback(F function) {
  return ComPtr<Interface>::adopt(new CallbackOf<Interface>(std::move(function)));
}

}  // namespace shell::webview2
