// PatternComponent: compiling parts into a small automaton, and matching by walking it.
// A part is a unit (fixed text, or prefix · wildcard · suffix) under a modifier; the
// repeated form the standard writes as "prefix X (suffix prefix X)* suffix" is the same
// language as "(prefix X suffix)+", which is what gets built.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url_pattern.h"
#include "url_pattern/pattern_parser.h"
#include "url_pattern/tokenizer.h"

namespace shell {

using url_pattern_detail::Modifier;
using url_pattern_detail::Part;
using url_pattern_detail::PartType;
using url_pattern_detail::Policy;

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
  auto tokens = url_pattern_detail::tokenize(pattern, Policy::kStrict);
  if (!tokens) return base::Err{std::move(tokens).error()};
  auto parts = url_pattern_detail::parse_parts(std::move(tokens).value(), encoding, options);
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

}  // namespace shell
