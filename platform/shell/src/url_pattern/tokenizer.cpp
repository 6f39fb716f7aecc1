/*
 * Cuts a pattern string into tokens in one pass over its bytes. index_ marks where the current
 * token starts and next_index_ where the next byte is read; add() stores a token and moves index_
 * past it, which is what advances the main loop. Malformed syntax goes through tokenizing_error,
 * which either stops the run with error_ set or records an invalid-char token and lets it
 * continue.
 */
#include "url_pattern/tokenizer.h"

#include <utility>

#include "url_pattern/chars.h"

namespace shell::url_pattern_detail {
namespace {

// Group names are ASCII identifiers here (no Unicode tables needed): a name stops at the
// first non-ASCII character, and ":" followed by one is refused like any nameless ":".
bool is_name_code_point(unsigned char c, bool first) {
  // A digit is accepted after the first character, so ":a1" is a name and ":1" is not.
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
        // Nothing follows the last byte, so get_next would read past the input.
        if (index_ == size - 1) {
          if (!tokenizing_error(next_index_, index_, "a backslash at the end escapes nothing")) {
            return base::Err{std::move(error_)};
          }
          continue;
        }
        const std::size_t escaped_index = next_index_;
        get_next();
        // The value leaves out the backslash while the token's index still points at it: "\:"
        // gives the value ":".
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
        // The byte that ends the name has been read too, so next_index_ is one too far and
        // name_position is used instead. For ":id/" the loop stops at 3, the value is "id", and
        // the "/" is read again as its own token.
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
    // A zero-length token at the end of the input, which the part parser relies on to stop.
    add(TokenType::kEnd, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  // Reads "(...)" the way the standard delimits it, so that the lenient pass splits
  // components at the same places; in strict mode every group is refused, well formed or not.
  bool regexp() {
    const std::size_t size = input_.size();
    // The opening parenthesis already counts, so the group closes when depth returns to 0.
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
      // The escaped byte is skipped along with its backslash, so "\)" does not close the group.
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
        // With no byte after the nested "(", there is nothing to peek at.
        if (position == size - 1) {
          error = true;
          break;
        }
        // A nested group must start with "(?". The peeked byte is put back, so the loop reads it
        // again as an ordinary one.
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
    // For "(ab)" at 0, start is 1 and position 4, so the body length is 2; "()" gives 0 and is
    // refused. The subtraction comes after the first two tests because it would wrap if position
    // were still at start. A refused group gives up just its "(", and the bytes after it are
    // tokenized afresh.
    if (error || depth != 0 || position - start - 1 == 0 || policy_ == Policy::kStrict) {
      return tokenizing_error(start, index_, kRegexpRefusal);
    }
    add(TokenType::kRegexp, position, start, position - start - 1);
    return true;
  }

  // Does no bounds check: callers make sure next_index_ is below the input size.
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
    // The token records index_ before it moves, so its start can lie ahead of its value, as with
    // ":" before a name.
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
  // Unsigned, so that bytes of a UTF-8 sequence compare as 0x80 or above.
  unsigned char code_point_ = 0;
  std::string error_;
};

}  // namespace

// With the lenient policy this does not fail, as errors become tokens.
base::Result<std::vector<Token>, std::string> tokenize(std::string_view input, Policy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace shell::url_pattern_detail
