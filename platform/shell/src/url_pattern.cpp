#include "url_pattern.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>

#include "base/concat.h"
#include "url/url.h"

namespace shell {
namespace {

using base::concat;

// ---------------------------------------------------------------------------------------
// Tokens. Positions are byte offsets; only ASCII bytes carry syntax, so a UTF-8 sequence
// simply becomes a run of "char" tokens whose values concatenate back to the sequence.

enum class TokenType {
  kOpen,
  kClose,
  kRegexp,
  kName,
  kChar,
  kEscapedChar,
  kOtherModifier,
  kAsterisk,
  kEnd,
  kInvalidChar,
};

struct Token {
  TokenType type;
  std::size_t index;  // where the token starts in the input
  std::string_view value;
};

// Strict tokenizing refuses malformed syntax; lenient tokenizing (used to split a
// constructor string into components) keeps going with "invalid-char" tokens, so that the
// error surfaces later, with the component it belongs to.
enum class Policy { kStrict, kLenient };

constexpr std::string_view kRegexpRefusal =
    "regular-expression groups \"(...)\" are not supported; use \"*\", \":name\" or \"{...}\"";

bool is_ascii_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Group names are ASCII identifiers here (no Unicode tables needed): a name stops at the
// first non-ASCII character, and ":" followed by one is refused like any nameless ":".
bool is_name_code_point(unsigned char c, bool first) {
  if (is_ascii_alpha(c) || c == '$' || c == '_') return true;
  return !first && is_ascii_digit(c);
}

class Tokenizer {
 public:
  Tokenizer(std::string_view input, Policy policy) : input_(input), policy_(policy) {}

  base::Result<std::vector<Token>, std::string> run() {
    const std::size_t size = input_.size();
    while (index_ < size) {
      seek_and_get(index_);
      if (code_point_ == '*') {
        add_at_cursor(TokenType::kAsterisk);
        continue;
      }
      if (code_point_ == '+' || code_point_ == '?') {
        add_at_cursor(TokenType::kOtherModifier);
        continue;
      }
      if (code_point_ == '\\') {
        if (index_ == size - 1) {
          if (!tokenizing_error(next_index_, index_, "a backslash at the end escapes nothing")) {
            return base::Err{std::move(error_)};
          }
          continue;
        }
        const std::size_t escaped_index = next_index_;
        get_next();
        add(TokenType::kEscapedChar, next_index_, escaped_index, next_index_ - escaped_index);
        continue;
      }
      if (code_point_ == '{') {
        add_at_cursor(TokenType::kOpen);
        continue;
      }
      if (code_point_ == '}') {
        add_at_cursor(TokenType::kClose);
        continue;
      }
      if (code_point_ == ':') {
        std::size_t name_position = next_index_;
        const std::size_t name_start = name_position;
        while (name_position < size) {
          seek_and_get(name_position);
          if (!is_name_code_point(code_point_, name_position == name_start)) break;
          name_position = next_index_;
        }
        if (name_position <= name_start) {
          if (!tokenizing_error(name_start, index_,
                                "\":\" must be followed by a group name (write \"\\:\" for a "
                                "literal colon)")) {
            return base::Err{std::move(error_)};
          }
          continue;
        }
        add(TokenType::kName, name_position, name_start, name_position - name_start);
        continue;
      }
      if (code_point_ == '(') {
        if (!regexp()) return base::Err{std::move(error_)};
        continue;
      }
      add_at_cursor(TokenType::kChar);
    }
    add(TokenType::kEnd, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  // Reads "(...)" the way the standard delimits it, so that the lenient pass splits
  // components at the same places; in strict mode every group is refused, well formed or not.
  bool regexp() {
    const std::size_t size = input_.size();
    std::size_t depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    bool error = false;
    while (position < size) {
      seek_and_get(position);
      if (code_point_ >= 0x80 || (position == start && code_point_ == '?')) {
        error = true;
        break;
      }
      if (code_point_ == '\\') {
        if (position == size - 1) {
          error = true;
          break;
        }
        get_next();
        if (code_point_ >= 0x80) {
          error = true;
          break;
        }
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        if (--depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (position == size - 1) {
          error = true;
          break;
        }
        const std::size_t temporary = next_index_;
        get_next();
        if (code_point_ != '?') {
          error = true;
          break;
        }
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (error || depth != 0 || position - start - 1 == 0 || policy_ == Policy::kStrict) {
      return tokenizing_error(start, index_, kRegexpRefusal);
    }
    add(TokenType::kRegexp, position, start, position - start - 1);
    return true;
  }

  void get_next() {
    code_point_ = static_cast<unsigned char>(input_[next_index_]);
    ++next_index_;
  }
  void seek_and_get(std::size_t index) {
    next_index_ = index;
    get_next();
  }
  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    tokens_.push_back(Token{type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }
  void add_at_cursor(TokenType type) { add(type, next_index_, index_, next_index_ - index_); }

  // False when tokenizing must stop (strict policy); error_ then says why.
  bool tokenizing_error(std::size_t next_position, std::size_t value_position,
                        std::string_view why) {
    if (policy_ == Policy::kStrict) {
      error_ = std::string(why);
      return false;
    }
    add(TokenType::kInvalidChar, next_position, value_position, next_position - value_position);
    return true;
  }

  std::string_view input_;
  Policy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  unsigned char code_point_ = 0;
  std::string error_;
};

// ---------------------------------------------------------------------------------------
// Canonicalising fixed text, so that it compares equal to what the URL parser produced.

enum class EncodeSet { kC0Control, kFragment, kQuery, kPath, kUserinfo };

bool needs_percent_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != chars.npos; };
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return in(" \"<>`");
    case EncodeSet::kQuery:
      return in(" \"#<>");
    case EncodeSet::kPath:
      return in(" \"#<>?^`{}");
    case EncodeSet::kUserinfo:
      return in(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_percent_encoding(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

using Encoded = base::Result<std::string, std::string>;

Encoded canonicalize_protocol(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const bool ok =
        is_ascii_alpha(c) || (i > 0 && (is_ascii_digit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return base::Err{concat({"\"", value, "\" is not a valid scheme"})};
    out += ascii_lower(static_cast<char>(c));
  }
  return out;
}

Encoded canonicalize_hostname(std::string_view value) {
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  std::string out;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      return base::Err{std::string("write host names in their ASCII (\"xn--\") form")};
    }
    if (c < 0x20 || c == 0x7F || kForbidden.find(ch) != kForbidden.npos) {
      return base::Err{concat({"\"", value, "\" is not valid in a host name"})};
    }
    out += ascii_lower(ch);
  }
  return out;
}

Encoded canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char ch : value) {
    const char lower = ascii_lower(ch);
    const bool hex =
        is_ascii_digit(static_cast<unsigned char>(lower)) || (lower >= 'a' && lower <= 'f');
    if (!hex && lower != '[' && lower != ']' && lower != ':') {
      return base::Err{concat({"\"", value, "\" is not valid in an IPv6 address"})};
    }
    out += lower;
  }
  return out;
}

Encoded canonicalize_port(std::string_view value) {
  if (value.empty()) return std::string();
  std::uint32_t port = 0;
  for (char ch : value) {
    if (!is_ascii_digit(static_cast<unsigned char>(ch))) {
      return base::Err{concat({"\"", value, "\" is not a port number"})};
    }
    port = port * 10 + static_cast<std::uint32_t>(ch - '0');
    if (port > 65535) return base::Err{concat({"port ", value, " is above 65535"})};
  }
  return std::to_string(port);
}

Encoded canonicalize_pathname(std::string_view value) {
  // Special-scheme URL paths never hold a backslash: the URL parser reads it as "/".
  std::string slashed(value);
  for (char& ch : slashed) {
    if (ch == '\\') ch = '/';
  }
  return percent_encode(slashed, EncodeSet::kPath);
}

Encoded encode(PatternComponent::Encoding encoding, std::string_view value) {
  using E = PatternComponent::Encoding;
  switch (encoding) {
    case E::kProtocol:
      return canonicalize_protocol(value);
    case E::kUsername:
    case E::kPassword:
      return percent_encode(value, EncodeSet::kUserinfo);
    case E::kHostname:
      return canonicalize_hostname(value);
    case E::kIpv6Hostname:
      return canonicalize_ipv6_hostname(value);
    case E::kPort:
      return canonicalize_port(value);
    case E::kPathname:
      return canonicalize_pathname(value);
    case E::kOpaquePathname:
      return percent_encode(value, EncodeSet::kC0Control);
    case E::kSearch:
      return percent_encode(value, EncodeSet::kQuery);
    case E::kHash:
      return percent_encode(value, EncodeSet::kFragment);
  }
  return base::Err{std::string("unknown component")};
}

// ---------------------------------------------------------------------------------------
// Parsing one component's pattern string into parts.

enum class PartType { kFixedText, kSegmentWildcard, kFullWildcard };
enum class Modifier { kNone, kOptional, kZeroOrMore, kOneOrMore };

struct Part {
  PartType type = PartType::kFixedText;
  Modifier modifier = Modifier::kNone;
  std::string value;  // fixed text only
  std::string name;
  std::string prefix;
  std::string suffix;
};

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, PatternComponent::Encoding encoding,
                PatternComponent::Options options)
      : tokens_(std::move(tokens)), encoding_(encoding), options_(options) {}

  base::Result<std::vector<Part>, std::string> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::kChar);
      const Token* name_token = try_consume(TokenType::kName);
      const Token* wildcard_token = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || wildcard_token != nullptr) {
        std::string prefix;
        if (char_token != nullptr) prefix = std::string(char_token->value);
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
      const Token* fixed_token = char_token;
      if (fixed_token == nullptr) fixed_token = try_consume(TokenType::kEscapedChar);
      if (fixed_token != nullptr) {
        pending_ += fixed_token->value;
        continue;
      }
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
      if (auto added = flush_pending(); !added) return base::Err{std::move(added).error()};
      if (try_consume(TokenType::kEnd) == nullptr) return base::Err{unexpected("")};
    }
    return std::move(parts_);
  }

 private:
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
    return fallback.empty() ? concat({"unexpected \"", token.value, "\""}) : std::string(fallback);
  }

  base::Result<void, std::string> flush_pending() {
    if (pending_.empty()) return {};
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
    if (name_token == nullptr && wildcard_token == nullptr && modifier == Modifier::kNone) {
      pending_ += prefix;  // "{text}" joins the text around it
      return {};
    }
    if (auto flushed = flush_pending(); !flushed) return flushed;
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
  std::string pending_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Compiling parts into a small automaton. A part is a unit (fixed text, or prefix ·
// wildcard · suffix) under a modifier; the repeated form the standard writes as
// "prefix X (suffix prefix X)* suffix" is the same language as "(prefix X suffix)+", which
// is what gets built.

class PatternProgramBuilder {
 public:
  using Instruction = PatternComponent::Instruction;
  using Op = PatternComponent::Op;

  explicit PatternProgramBuilder(char delimiter) : delimiter_(delimiter) {}

  void part(const Part& part) {
    switch (part.modifier) {
      case Modifier::kNone:
        unit(part);
        break;
      case Modifier::kOptional: {
        const auto split = emit(Op::kSplit);
        unit(part);
        program_[split].alternative = here();
        break;
      }
      case Modifier::kZeroOrMore: {
        const auto split = emit(Op::kSplit);
        unit(part);
        jump_to(split);
        program_[split].alternative = here();
        break;
      }
      case Modifier::kOneOrMore: {
        const auto start = here();
        unit(part);
        const auto split = emit(Op::kSplit);
        program_[split].next = start;
        program_[split].alternative = here();
        break;
      }
    }
  }

  std::vector<Instruction> finish() {
    emit(Op::kMatch);
    return std::move(program_);
  }

 private:
  void unit(const Part& part) {
    if (part.type == PartType::kFixedText) {
      literal(part.value);
      return;
    }
    literal(part.prefix);
    if (part.type == PartType::kSegmentWildcard) {
      // One or more characters other than the delimiter (any character when there is none).
      const auto first = emit(delimiter_ == '\0' ? Op::kAnyByte : Op::kAnyButDelimiter, delimiter_);
      const auto split = emit(Op::kSplit);
      program_[split].next = first;
      program_[split].alternative = here();
    } else {
      const auto split = emit(Op::kSplit);
      emit(Op::kAnyByte);
      jump_to(split);
      program_[split].alternative = here();
    }
    literal(part.suffix);
  }

  void literal(std::string_view text) {
    for (char c : text) emit(Op::kByte, c);
  }

  void jump_to(std::uint32_t target) {
    const auto jump = emit(Op::kJump);
    program_[jump].next = target;
  }

  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.size()); }

  std::uint32_t emit(Op op, char byte = '\0') {
    const auto at = here();
    program_.push_back(Instruction{op, byte, at + 1, at + 1});
    return at;
  }

  char delimiter_;
  std::vector<Instruction> program_;
};

base::Result<PatternComponent, std::string> PatternComponent::compile(std::string_view pattern,
                                                                      Encoding encoding,
                                                                      Options options) {
  auto tokens = Tokenizer(pattern, Policy::kStrict).run();
  if (!tokens) return base::Err{std::move(tokens).error()};
  auto parts = PatternParser(std::move(tokens).value(), encoding, options).run();
  if (!parts) return base::Err{std::move(parts).error()};
  if (parts.value().size() > std::numeric_limits<std::uint32_t>::max() / 4 ||
      pattern.size() > std::numeric_limits<std::uint32_t>::max() / 8) {
    return base::Err{std::string("pattern too long")};
  }
  PatternProgramBuilder builder(options.delimiter);
  for (const Part& part : parts.value()) builder.part(part);
  PatternComponent component;
  component.pattern_ = std::string(pattern);
  component.program_ = builder.finish();
  return component;
}

bool PatternComponent::matches(std::string_view value) const {
  // A breadth-first walk over the automaton (every live state advances by one byte at a
  // time), so the cost is bounded by program size × input length whatever the pattern.
  const std::size_t count = program_.size();
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> stack;
  std::vector<std::size_t> seen(count, std::numeric_limits<std::size_t>::max());

  auto add = [&](std::vector<std::uint32_t>& list, std::uint32_t start, std::size_t step) {
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t at = stack.back();
      stack.pop_back();
      if (seen[at] == step) continue;
      seen[at] = step;
      const Instruction& instruction = program_[at];
      if (instruction.op == Op::kSplit) {
        stack.push_back(instruction.alternative);
        stack.push_back(instruction.next);
      } else if (instruction.op == Op::kJump) {
        stack.push_back(instruction.next);
      } else {
        list.push_back(at);
      }
    }
  };

  add(current, 0, 0);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (current.empty()) return false;
    next.clear();
    const char c = value[i];
    for (const std::uint32_t at : current) {
      const Instruction& instruction = program_[at];
      bool advances = false;
      switch (instruction.op) {
        case Op::kByte:
          advances = c == instruction.byte;
          break;
        case Op::kAnyByte:
          advances = true;
          break;
        case Op::kAnyButDelimiter:
          advances = c != instruction.byte;
          break;
        default:
          break;
      }
      if (advances) add(next, instruction.next, i + 1);
    }
    current.swap(next);
  }
  for (const std::uint32_t at : current) {
    if (program_[at].op == Op::kMatch) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Splitting a constructor string into its eight component pattern strings.

namespace {

constexpr std::array<std::string_view, UrlPattern::kComponentCount> kComponentNames = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

struct SpecialScheme {
  std::string_view scheme;
  std::string_view default_port;
};
constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {
    {{"ftp", "21"}, {"file", ""}, {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}}};

bool matches_special_scheme(const PatternComponent& protocol) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (protocol.matches(special.scheme)) return true;
  }
  return false;
}

enum class State {
  kInit,
  kProtocol,
  kAuthority,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kDone,
};

using Comp = UrlPattern::Component;

std::optional<Comp> component_of(State state) {
  switch (state) {
    case State::kProtocol:
      return Comp::kProtocol;
    case State::kUsername:
      return Comp::kUsername;
    case State::kPassword:
      return Comp::kPassword;
    case State::kHostname:
      return Comp::kHostname;
    case State::kPort:
      return Comp::kPort;
    case State::kPathname:
      return Comp::kPathname;
    case State::kSearch:
      return Comp::kSearch;
    case State::kHash:
      return Comp::kHash;
    default:
      return std::nullopt;
  }
}

using ComponentStrings = std::array<std::optional<std::string>, UrlPattern::kComponentCount>;

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  base::Result<ComponentStrings, std::string> run() {
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::kEnd) {
        if (state_ == State::kInit) {
          // No scheme: a relative pattern, which starts at the path, search or hash.
          rewind();
          if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else {
            change_state(State::kPathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::kAuthority) {  // no "@": the authority is all host
          rewind_and_set_state(State::kHostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::kDone, 0);
        break;
      }
      // Component boundaries never fall inside "{...}".
      if (tokens_[token_index_].type == TokenType::kOpen) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::kClose) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (auto stepped = step(); !stepped) return base::Err{std::move(stepped).error()};
      token_index_ += token_increment_;
    }
    if (result_[index(Comp::kHostname)] && !result_[index(Comp::kPort)]) {
      // A host without a port means the scheme's default port, not any port: another
      // port is another origin.
      result_[index(Comp::kPort)] = std::string();
    }
    return std::move(result_);
  }

 private:
  static std::size_t index(Comp component) { return static_cast<std::size_t>(component); }

  base::Result<void, std::string> step() {
    switch (state_) {
      case State::kInit:
        if (is_char(token_index_, ':')) rewind_and_set_state(State::kProtocol);
        break;
      case State::kProtocol:
        if (is_char(token_index_, ':')) {
          auto protocol = PatternComponent::compile(make_component_string(),
                                                    PatternComponent::Encoding::kProtocol, {});
          if (!protocol) return base::Err{"protocol: " + std::move(protocol).error()};
          special_ = matches_special_scheme(protocol.value());
          State next_state = State::kPathname;
          std::size_t skip = 1;
          if (is_char(token_index_ + 1, '/') && is_char(token_index_ + 2, '/')) {
            next_state = State::kAuthority;
            skip = 3;
          } else if (special_) {
            next_state = State::kAuthority;
          }
          change_state(next_state, skip);
        }
        break;
      case State::kAuthority:
        if (is_char(token_index_, '@')) {
          rewind_and_set_state(State::kUsername);
        } else if (is_char(token_index_, '/') || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::kHostname);
        }
        break;
      case State::kUsername:
        if (is_char(token_index_, ':')) {
          change_state(State::kPassword, 1);
        } else if (is_char(token_index_, '@')) {
          change_state(State::kHostname, 1);
        }
        break;
      case State::kPassword:
        if (is_char(token_index_, '@')) change_state(State::kHostname, 1);
        break;
      case State::kHostname:
        if (is_char(token_index_, '[')) {
          ++ipv6_bracket_depth_;
        } else if (is_char(token_index_, ']')) {
          --ipv6_bracket_depth_;
        } else if (is_char(token_index_, ':') && ipv6_bracket_depth_ == 0) {
          change_state(State::kPort, 1);
        } else if (is_char(token_index_, '/')) {
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPort:
        if (is_char(token_index_, '/')) {
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPathname:
        if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kSearch:
        if (is_hash_prefix()) change_state(State::kHash, 1);
        break;
      case State::kHash:
      case State::kDone:
        break;
    }
    return {};
  }

  void change_state(State new_state, std::size_t skip) {
    if (auto component = component_of(state_)) {
      result_[index(*component)] = make_component_string();
    }
    if (state_ != State::kInit && new_state != State::kDone) {
      auto& hostname = result_[index(Comp::kHostname)];
      auto& pathname = result_[index(Comp::kPathname)];
      auto& search = result_[index(Comp::kSearch)];
      const bool from_before_host = state_ >= State::kProtocol && state_ <= State::kPassword;
      const bool from_before_path = state_ >= State::kProtocol && state_ <= State::kPort;
      const bool from_before_search = state_ >= State::kProtocol && state_ <= State::kPathname;
      if (from_before_host && new_state >= State::kPort && new_state <= State::kHash && !hostname) {
        hostname = std::string();
      }
      if (from_before_path && (new_state == State::kSearch || new_state == State::kHash) &&
          !pathname) {
        pathname = special_ ? std::string("/") : std::string();
      }
      if (from_before_search && new_state == State::kHash && !search) search = std::string();
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  const Token& safe_token(std::size_t at) const {
    return at < tokens_.size() ? tokens_[at] : tokens_.back();
  }

  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = safe_token(token_index_).index;
    if (end <= start) return std::string();
    return std::string(input_.substr(start, end - start));
  }

  // A separator character written as itself (or escaped), not as pattern syntax.
  bool is_char(std::size_t at, char value) const {
    const Token& token = safe_token(at);
    if (token.value.size() != 1 || token.value[0] != value) return false;
    return token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
           token.type == TokenType::kInvalidChar;
  }

  bool is_hash_prefix() const { return is_char(token_index_, '#'); }

  // "?" after a group or wildcard is that group's modifier, not the start of the search.
  bool is_search_prefix() const {
    if (is_char(token_index_, '?')) return true;
    if (safe_token(token_index_).value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::kName && previous != TokenType::kRegexp &&
           previous != TokenType::kClose && previous != TokenType::kAsterisk;
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  ComponentStrings result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool special_ = false;
  State state_ = State::kInit;
};

bool looks_like_ipv6(std::string_view hostname) {
  if (hostname.size() < 2) return false;
  return hostname[0] == '[' || ((hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[');
}

}  // namespace

base::Result<UrlPattern, std::string> UrlPattern::parse(std::string_view constructor_string) {
  return build(constructor_string, /*complete_for_grant=*/false);
}

base::Result<UrlPattern, std::string> UrlPattern::parse_grant(std::string_view constructor_string) {
  return build(constructor_string, /*complete_for_grant=*/true);
}

base::Result<UrlPattern, std::string> UrlPattern::build(std::string_view constructor_string,
                                                        bool complete_for_grant) {
  auto tokens = Tokenizer(constructor_string, Policy::kLenient).run();
  if (!tokens) return base::Err{std::move(tokens).error()};
  auto split = ConstructorStringParser(constructor_string, std::move(tokens).value()).run();
  if (!split) return base::Err{std::move(split).error()};
  ComponentStrings strings = std::move(split).value();

  auto& protocol = strings[static_cast<int>(Component::kProtocol)];
  if (!protocol) {
    return base::Err{std::string(
        "the pattern names no scheme; write an absolute address such as \"https://host/path\"")};
  }
  auto& search = strings[static_cast<int>(Component::kSearch)];
  auto& hash = strings[static_cast<int>(Component::kHash)];
  if (search && !search->empty() && search->front() == '?') search->erase(0, 1);
  if (hash && !hash->empty() && hash->front() == '#') hash->erase(0, 1);
  for (auto& component : strings) {
    if (!component) component = std::string("*");
  }
  auto& port = strings[static_cast<int>(Component::kPort)];
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (*protocol == special.scheme && !special.default_port.empty() &&
        *port == special.default_port) {
      port = std::string();
    }
  }
  auto& pathname = strings[static_cast<int>(Component::kPathname)];
  if (complete_for_grant) {
    if (search->empty()) search = std::string("*");
    if (hash->empty()) hash = std::string("*");
    if (pathname->empty() || *pathname == "/") pathname = std::string("*");
  }

  using E = PatternComponent::Encoding;
  struct Plan {
    E encoding;
    PatternComponent::Options options;
  };
  const std::string& hostname_text = *strings[static_cast<int>(Component::kHostname)];
  std::array<Plan, kComponentCount> plans = {{
      {E::kProtocol, {}},
      {E::kUsername, {}},
      {E::kPassword, {}},
      {looks_like_ipv6(hostname_text) ? E::kIpv6Hostname : E::kHostname, {'.', '\0'}},
      {E::kPort, {}},
      {E::kPathname, {'/', '/'}},  // settled below, once the protocol is known
      {E::kSearch, {}},
      {E::kHash, {}},
  }};
  std::vector<PatternComponent> components;
  components.reserve(kComponentCount);
  for (int i = 0; i < kComponentCount; ++i) {
    if (i == static_cast<int>(Component::kPathname) &&
        !matches_special_scheme(components[static_cast<int>(Component::kProtocol)])) {
      plans[i] = {E::kOpaquePathname, {}};  // no "/" segments outside special schemes
    }
    const std::string& text = *strings[i];
    auto compiled = PatternComponent::compile(text, plans[i].encoding, plans[i].options);
    if (!compiled) {
      return base::Err{std::string(kComponentNames[i]) + " \"" + text +
                       "\": " + std::move(compiled).error()};
    }
    components.push_back(std::move(compiled).value());
  }
  return UrlPattern(std::move(components));
}

bool UrlPattern::matches(const UrlParts& parts) const {
  const std::array<std::string_view, kComponentCount> values = {
      parts.protocol, parts.username, parts.password, parts.hostname,
      parts.port,     parts.pathname, parts.search,   parts.hash};
  for (int i = 0; i < kComponentCount; ++i) {
    if (!components_[i].matches(values[i])) return false;
  }
  return true;
}

bool UrlPattern::matches(const url::Url& url) const {
  // Held as values: the getters may hand back temporaries.
  const std::string protocol(url.protocol());
  const std::string username(url.username());
  const std::string password(url.password());
  const std::string hostname(url.hostname());
  const std::string port(url.port());
  const std::string pathname(url.pathname());
  const std::string search(url.search());
  const std::string hash(url.hash());
  auto strip_front = [](std::string_view text, char c) {
    return (!text.empty() && text.front() == c) ? text.substr(1) : text;
  };
  std::string_view scheme = protocol;
  if (!scheme.empty() && scheme.back() == ':') scheme.remove_suffix(1);
  return matches(UrlParts{scheme, username, password, hostname, port, pathname,
                          strip_front(search, '?'), strip_front(hash, '#')});
}

}  // namespace shell
