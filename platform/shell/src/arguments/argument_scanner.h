#pragma once

// Validation and indexing of the JSON text of invocation arguments: one pass, no
// recursion. What it records of the top-level object is all a later lookup reads.

#include <optional>
#include <string>
#include <string_view>

#include "shell/arguments.h"

namespace shell {

class ArgumentScanner {
 public:
  using Kind = InvokeArguments::Kind;
  using Member = InvokeArguments::Member;

  // Fills args.members_ and args.top_is_object_; the error text when malformed.
  static std::optional<std::string> index(InvokeArguments& args);

  // How a kind reads in the invalid-argument message ("found a number").
  static std::string_view describe(Kind kind);

 private:
  static Kind kind_of(char first);
};

}  // namespace shell
