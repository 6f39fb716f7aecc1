#pragma once

// Which top-level document of a web view may invoke commands. Engines deliver a page's
// messages asynchronously: while a navigation commits, the UI thread can still be handling
// what the previous document sent, and the web view's address already names the next one.
// So each committed document gets a token of its own, handed to the part of the channel
// that lives in that document out of the page's reach, and every invocation presents it.
// A request whose token is not the current one comes from a document that is gone.

#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {

class CommittedDocument {
 public:
  // A new top-level document has committed: the previous token stops counting, and the
  // returned one (unguessable, printable) belongs to the new document. Fails only when the
  // system cannot give random bytes; no document may invoke anything until the next commit.
  base::Result<std::string, std::string> commit();

  // No document may invoke anything until the next commit: the view closed, or it shows
  // something other than a page loaded from the network.
  void revoke() { token_.clear(); }

  // Whether `token` is the current document's. An empty token never is.
  bool admits(std::string_view token) const;

  // The current document's token, empty when none may invoke anything.
  const std::string& token() const { return token_; }

 private:
  std::string token_;
};

// `count` bytes from the operating system's cryptographic random source.
base::Result<std::string, std::string> secure_random_bytes(std::size_t count);

}  // namespace shell
