#pragma once

// The registry of the tokens each committed document of one web view is given: the token
// that counts now, and those of the documents left, which may come back from history. It
// tells which top-level document may invoke commands. Engines deliver a page's messages
// asynchronously: while a navigation commits, the UI thread can still be handling what the
// previous document sent, and the web view's address already names the next one. So each
// committed document gets a token of its own, handed to the part of the channel that lives
// in that document, and every invocation presents it. A request whose token is not the
// current one comes from a document that is gone.
//
// A document has one identity for its whole life: when the engine shows again a document
// it left (from its back-forward cache, without a new commit), that document presents the
// token it was given, so it gets it back. The documents left are remembered, a few, with
// the address they were committed at.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell {

class CommittedDocument {
 public:
  // How many documents left are remembered for a return from history.
  static constexpr std::size_t kRemembered = 8;

  // A new top-level document has committed at `address`. The document it replaces is
  // remembered and its token stops counting at once. When `may_invoke`, the returned token
  // (unguessable, printable) belongs to the new document; otherwise it is empty and nothing
  // may invoke until the next commit. Fails only when the system cannot give random bytes;
  // no document may invoke anything until the next commit then.
  base::Result<std::string, std::string> commit(std::string_view address, bool may_invoke);

  // The engine shows again the last document it left at `address`: that document's token
  // counts again, and the one shown until now is remembered in its turn. False, with
  // nothing changed, when no document left at that address is remembered.
  bool restore(std::string_view address);

  // No document may invoke anything until the next commit, and none of the documents left
  // can come back: the view closed, or the process that held them is gone.
  void revoke();

  // Whether `token` is the current document's. An empty token never is.
  bool admits(std::string_view token) const;

  // The current document's token, empty when none may invoke anything.
  const std::string& token() const { return token_; }

 private:
  struct Left {
    std::string address;
    std::string token;
  };
  void leave_current();

  std::string token_;
  std::string address_;
  std::vector<Left> left_;  // oldest first
};

}  // namespace shell
