#include "shell/backend/chunked_uploads.h"

#include <algorithm>
#include <optional>

#include "script_number.h"

namespace shell {

base::Result<void, std::string> ChunkedUploads::append(double call, double index,
                                                       std::string_view text) {
  const auto id = exact_script_integer(call);
  const auto at = exact_script_integer(index);
  const auto found =
      std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return id && c.id == *id; });
  const auto refuse = [&](const char* why) -> base::Result<void, std::string> {
    if (found != calls_.end()) calls_.erase(found);
    return base::Err{std::string(why)};
  };
  if (!id || !at) return refuse("A piece of an invocation is malformed");
  if (text.empty()) return refuse("A piece of an invocation is empty");
  if (found == calls_.end()) {
    if (*at != 0) return refuse("A piece of an invocation belongs to no call in progress");
    if (calls_.size() >= kMaxCalls) return refuse("Too many invocations are being sent at once");
    if (text.size() > kMaxCallSize) return refuse("An invocation sent in pieces is too large");
    calls_.push_back({*id, 1, std::make_shared<std::string>(text)});
    return {};
  }
  if (*at != found->next) return refuse("A piece of an invocation is out of order");
  if (text.size() > kMaxCallSize - found->text->size()) {
    return refuse("An invocation sent in pieces is too large");
  }
  found->text->append(text);
  ++found->next;
  return {};
}

base::Result<std::shared_ptr<const std::string>, std::string> ChunkedUploads::take(double call) {
  const auto id = exact_script_integer(call);
  const auto found =
      std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return id && c.id == *id; });
  if (found == calls_.end()) {
    return base::Err{std::string("An invocation refers to pieces that were not sent")};
  }
  std::shared_ptr<const std::string> text = std::move(found->text);
  calls_.erase(found);
  return text;
}

}  // namespace shell
