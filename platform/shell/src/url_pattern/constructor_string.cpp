#include "url_pattern/constructor_string.h"

#include <cstddef>
#include <utility>

namespace shell::url_pattern_detail {

bool matches_special_scheme(const PatternComponent& protocol) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (protocol.matches(special.scheme)) return true;
  }
  return false;
}

namespace {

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

}  // namespace

base::Result<ComponentStrings, std::string> split_constructor_string(std::string_view input,
                                                                     std::vector<Token> tokens) {
  return ConstructorStringParser(input, std::move(tokens)).run();
}

}  // namespace shell::url_pattern_detail
