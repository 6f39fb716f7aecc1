/*
 * Turns the tokens of one component's pattern into parts in a single forward pass, with no
 * backtracking. Plain and escaped characters gather in pending_ and are encoded together as one
 * fixed part when a wildcard, a modified group or the end arrives. The list has to finish with a
 * kEnd token: lookups read tokens_[index_] unchecked, and that token keeps them from running off
 * the end. The first failure ends the parse and is returned as text.
 */
#include "url_pattern/pattern_parser.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "base/concat.h"
#include "url_pattern/canonicalize.h"

namespace shell::url_pattern_detail {
namespace {

using base::concat;

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, PatternComponent::Encoding encoding,
                PatternComponent::Options options)
      : tokens_(std::move(tokens)), encoding_(encoding), options_(options) {}

  // With "/" as the prefix option, "/a/:id" leaves "/a" in pending_, then takes the second "/"
  // together with the name, giving a fixed part "/a" and a wildcard "id" whose prefix is "/". Good
  // for one call, since it moves parts_ out.
  base::Result<std::vector<Part>, std::string> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::kChar);
      const Token* name_token = try_consume(TokenType::kName);
      const Token* wildcard_token = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || wildcard_token != nullptr) {
        std::string prefix;
        if (char_token != nullptr) prefix = std::string(char_token->value);
        // A character before a wildcard becomes its prefix only if it equals the prefix option.
        // Otherwise it is ordinary text, and may be the last byte of a UTF-8 sequence whose
        // earlier bytes are already in pending_, so it has to join them before the flush.
        if (!prefix.empty() &&
            (options_.prefix == '\0' || prefix != std::string(1, options_.prefix))) {
          pending_ += prefix;
          prefix.clear();
        }
        if (auto added = flush_pending(); !added) return base::Err{std::move(added).error()};
        const Token* modifier_token = try_consume_modifier();
        if (auto added = add_part(prefix, name_token, wildcard_token, "", modifier_token); !added) {
          return base::Err{std::move(added).error()};
        }
        continue;
      }
      // The character was consumed above in case a wildcard followed; none did, so it counts as
      // text here.
      const Token* fixed_token = char_token;
      if (fixed_token == nullptr) fixed_token = try_consume(TokenType::kEscapedChar);
      if (fixed_token != nullptr) {
        pending_ += fixed_token->value;
        continue;
      }
      // Inside braces the prefix can be any text: "{/:id.html}?" yields prefix "/", name "id",
      // suffix ".html" and an optional modifier.
      if (try_consume(TokenType::kOpen) != nullptr) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::kName);
        wildcard_token = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (try_consume(TokenType::kClose) == nullptr) {
          return base::Err{unexpected("a \"{\" group is not closed")};
        }
        const Token* modifier_token = try_consume_modifier();
        if (auto added = add_part(prefix, name_token, wildcard_token, suffix, modifier_token);
            !added) {
          return base::Err{std::move(added).error()};
        }
        continue;
      }
      // What remains must be the end token. In "a?" the "?" lands here, because a modifier applies
      // to a wildcard or a brace group and not to a bare character.
      if (auto added = flush_pending(); !added) return base::Err{std::move(added).error()};
      if (try_consume(TokenType::kEnd) == nullptr) return base::Err{unexpected("")};
    }
    return std::move(parts_);
  }

 private:
  // The returned pointer aims into tokens_, which stays unchanged during the run, so it remains
  // valid after the cursor moves on.
  const Token* try_consume(TokenType type) {
    const Token& next = tokens_[index_];
    if (next.type != type) return nullptr;
    ++index_;
    return &next;
  }
  const Token* try_consume_modifier() {
    if (const Token* token = try_consume(TokenType::kOtherModifier)) return token;
    return try_consume(TokenType::kAsterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::kRegexp);
    // An asterisk right after a name is left for try_consume_modifier: ":id*" is a repeated group,
    // while "**" is a full wildcard with a "*" modifier.
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::kAsterisk);
    return token;
  }
  std::string consume_text() {
    std::string text;
    for (;;) {
      const Token* token = try_consume(TokenType::kChar);
      if (token == nullptr) token = try_consume(TokenType::kEscapedChar);
      if (token == nullptr) break;
      text += token->value;
    }
    return text;
  }

  // Names the token that stopped the parse: the parser never consumes past a syntax error.
  std::string unexpected(std::string_view fallback) const {
    const Token& token = tokens_[index_];
    switch (token.type) {
      case TokenType::kClose:
        return "\"}\" closes no group";
      case TokenType::kOpen:
        return "\"{\" groups cannot be nested";
      case TokenType::kOtherModifier:
      case TokenType::kAsterisk:
        return concat({"modifier \"", token.value, "\" has nothing to apply to"});
      case TokenType::kRegexp:
        return std::string(kRegexpRefusal);
      case TokenType::kName:
        return concat({"group \":", token.value, "\" is misplaced"});
      default:
        break;
    }
    // The fallback serves tokens without a message of their own, such as the end token reached in
    // "{a".
    return fallback.empty() ? concat({"unexpected \"", token.value, "\""}) : std::string(fallback);
  }

  base::Result<void, std::string> flush_pending() {
    if (pending_.empty()) return {};
    // The run is encoded as a whole because a UTF-8 sequence arrives one byte per token and would
    // be split if encoded piecemeal.
    auto encoded = encode(encoding_, pending_);
    if (!encoded) return base::Err{std::move(encoded).error()};
    pending_.clear();
    Part part;
    part.value = std::move(encoded).value();
    parts_.push_back(std::move(part));
    return {};
  }

  base::Result<void, std::string> add_part(const std::string& prefix, const Token* name_token,
                                           const Token* wildcard_token, const std::string& suffix,
                                           const Token* modifier_token) {
    Modifier modifier = Modifier::kNone;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?") modifier = Modifier::kOptional;
      if (modifier_token->value == "*") modifier = Modifier::kZeroOrMore;
      if (modifier_token->value == "+") modifier = Modifier::kOneOrMore;
    }
    // Without a name or wildcard the suffix is empty, since the first consume_text already took
    // all the text in the braces. So "a{b}c" ends up as one fixed part "abc".
    if (name_token == nullptr && wildcard_token == nullptr && modifier == Modifier::kNone) {
      pending_ += prefix;  // "{text}" joins the text around it
      return {};
    }
    if (auto flushed = flush_pending(); !flushed) return flushed;
    // A modifier needs a part of its own: "a{b}?" gives a fixed "a" and then an optional fixed
    // "b". An empty group such as "{}?" adds nothing.
    if (name_token == nullptr && wildcard_token == nullptr) {
      if (prefix.empty()) return {};
      auto encoded = encode(encoding_, prefix);
      if (!encoded) return base::Err{std::move(encoded).error()};
      Part part;
      part.value = std::move(encoded).value();
      part.modifier = modifier;
      parts_.push_back(std::move(part));
      return {};
    }
    // Strict tokenizing yields no kRegexp token, but a leniently tokenized list can, and it is
    // refused here.
    if (wildcard_token != nullptr && wildcard_token->type == TokenType::kRegexp) {
      return base::Err{std::string(kRegexpRefusal)};
    }
    Part part;
    part.type = wildcard_token == nullptr ? PartType::kSegmentWildcard : PartType::kFullWildcard;
    part.modifier = modifier;
    if (name_token != nullptr) {
      part.name = std::string(name_token->value);
    } else {
      part.name = std::to_string(next_numeric_name_++);
    }
    // Fixed parts have an empty name, which cannot equal a group's name, so they need no special
    // case here.
    for (const Part& existing : parts_) {
      if (existing.name == part.name) {
        return base::Err{"group name \"" + part.name + "\" is used twice"};
      }
    }
    auto encoded_prefix = encode(encoding_, prefix);
    if (!encoded_prefix) return base::Err{std::move(encoded_prefix).error()};
    auto encoded_suffix = encode(encoding_, suffix);
    if (!encoded_suffix) return base::Err{std::move(encoded_suffix).error()};
    part.prefix = std::move(encoded_prefix).value();
    part.suffix = std::move(encoded_suffix).value();
    parts_.push_back(std::move(part));
    return {};
  }

  std::vector<Token> tokens_;
  PatternComponent::Encoding encoding_;
  PatternComponent::Options options_;
  std::vector<Part> parts_;
  // Raw text not yet encoded; it must be flushed before a later part is pushed, or the parts would
  // be out of order.
  std::string pending_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
};

}  // namespace

// The text that the token values view must stay alive during the call; the returned parts own
// their strings.
base::Result<std::vector<Part>, std::string> parse_parts(std::vector<Token> tokens,
                                                         PatternComponent::Encoding encoding,
                                                         PatternComponent::Options options) {
  return PatternParser(std::move(tokens), encoding, options).run();
}

}  // namespace shell::url_pattern_detail
