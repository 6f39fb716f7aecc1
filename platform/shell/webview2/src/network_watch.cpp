#include "network_watch.h"

#include <ocidl.h>

#include <utility>

#include "com_object.h"
#include "runtime_loader.h"

namespace shell::webview2 {
namespace {

constexpr int kAnyNetwork = NLM_CONNECTIVITY_IPV4_SUBNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK |
                            NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_SUBNET |
                            NLM_CONNECTIVITY_IPV6_LOCALNETWORK | NLM_CONNECTIVITY_IPV6_INTERNET;

// The system's interface, with the IID our COM objects answer to.
struct ConnectivityEvents : INetworkListManagerEvents {
  static constexpr IID iid{
      0xdcb00001, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};
};

class Listener final : public ComObject<ConnectivityEvents> {
 public:
  Listener(bool connected, std::function<void()> on_back)
      : changes_(connected), on_back_(std::move(on_back)) {}
  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
    if (changes_.came_back(connectivity) && on_back_) on_back_();
    return S_OK;
  }

 private:
  ConnectivityChanges changes_;
  std::function<void()> on_back_;
};

constexpr CLSID kNetworkListManager{
    0xdcb00c01, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};
constexpr IID kNetworkListManagerInterface{
    0xdcb00000, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};

base::Err<std::string> refused(const char* what, HRESULT result) {
  return base::Err{std::string("the network list manager ") + what + ": " +
                   describe_hresult(result)};
}

}  // namespace

bool is_connected(NLM_CONNECTIVITY connectivity) {
  return (static_cast<int>(connectivity) & kAnyNetwork) != 0;
}

bool ConnectivityChanges::came_back(NLM_CONNECTIVITY now) {
  const bool was = std::exchange(connected_, is_connected(now));
  return !was && connected_;
}

base::Result<std::unique_ptr<NetworkWatch>, std::string> NetworkWatch::start(
    std::function<void()> on_back) {
  ComPtr<INetworkListManager> manager;
  HRESULT result =
      CoCreateInstance(kNetworkListManager, nullptr, CLSCTX_ALL, kNetworkListManagerInterface,
                       reinterpret_cast<void**>(manager.put()));
  if (FAILED(result)) return refused("cannot be reached", result);
  NLM_CONNECTIVITY connectivity = NLM_CONNECTIVITY_DISCONNECTED;
  if (FAILED(manager->GetConnectivity(&connectivity))) {
    connectivity = NLM_CONNECTIVITY_DISCONNECTED;
  }
  ComPtr<IConnectionPointContainer> container;
  result = manager->QueryInterface(IID_IConnectionPointContainer,
                                   reinterpret_cast<void**>(container.put()));
  if (FAILED(result)) return refused("has no events", result);
  std::unique_ptr<NetworkWatch> watch(new NetworkWatch());
  result = container->FindConnectionPoint(ConnectivityEvents::iid, watch->point_.put());
  if (FAILED(result)) return refused("has no connectivity events", result);
  const ComPtr<Listener> listener =
      ComPtr<Listener>::adopt(new Listener(is_connected(connectivity), std::move(on_back)));
  result = watch->point_->Advise(listener.get(), &watch->cookie_);
  if (FAILED(result)) {
    watch->point_.reset();
    return refused("refused a listener", result);
  }
  return watch;
}

NetworkWatch::~NetworkWatch() {
  if (point_) point_->Unadvise(cookie_);
}

}  // namespace shell::webview2
