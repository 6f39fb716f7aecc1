#include "shell/backend/page_frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "script_number.h"
#include "text/utf.h"

namespace shell {
namespace {

using nlohmann::json;

// The page object packs at most 64 members; the native end does not trust that either.
constexpr std::size_t kMaxPacked = 64;

MalformedFrame malformed(std::string why, std::optional<double> id = std::nullopt,
                         std::string document = {}) {
  return MalformedFrame{id, std::move(document), "The invocation is malformed: " + std::move(why)};
}

// A length or count as the page wrote it: a whole number a script can hold exactly.
bool whole(const json& value, std::uint64_t& out) {
  if (!value.is_number_unsigned()) return false;
  out = value.get<std::uint64_t>();
  return out <= kMaxScriptInteger;
}

std::optional<std::string> string_field(const json& header, const char* name) {
  const auto found = header.find(name);
  if (found == header.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<double> number_field(const json& header, const char* name) {
  const auto found = header.find(name);
  if (found == header.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Where `units` UTF-16 code units from `at` end, or nothing when the text ends first or the
// count would split a character in two.
std::optional<std::size_t> advance(std::u16string_view text, std::size_t at, std::uint64_t units) {
  if (units > text.size() - at) return std::nullopt;
  const std::size_t end = at + static_cast<std::size_t>(units);
  // An end between the halves of a surrogate pair splits a character, which the UTF-8
  // reading of the same message refuses: both engines must read one message alike.
  if (units > 0 && end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF &&
      text[end] >= 0xDC00 && text[end] <= 0xDFFF) {
    return std::nullopt;
  }
  return end;
}

std::optional<std::size_t> advance(std::string_view text, std::size_t at, std::uint64_t units) {
  while (units > 0) {
    // Base64 and most argument text are ASCII: eight bytes at a time where they are.
    if (units >= 8 && text.size() - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        at += 8;
        units -= 8;
        continue;
      }
    }
    if (at >= text.size()) return std::nullopt;
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      --units;
      continue;
    }
    const char32_t c = text::decode_utf8(text, at);
    const std::uint64_t width = c > 0xFFFF ? 2 : 1;
    if (width > units) return std::nullopt;
    units -= width;
  }
  return at;
}

std::optional<std::string> header_of(std::u16string_view text, std::size_t end) {
  auto header = text::utf16_to_utf8(text.substr(1, end - 1));
  if (!header) return std::nullopt;
  return std::move(*header);
}

std::optional<std::string> header_of(std::string_view text, std::size_t end) {
  return std::string(text.substr(1, end - 1));
}

}  // namespace

base::Result<PageFrame, MalformedFrame> PageFrame::parse(FrameText frame) {
  return std::visit(
      [&](auto text) -> base::Result<PageFrame, MalformedFrame> {
        using Unit = typename decltype(text)::value_type;
        if (text.empty() || text.front() != Unit('#')) return base::Err{malformed("no frame")};
        const std::size_t end = text.find(Unit('\n'));
        if (end == decltype(text)::npos) return base::Err{malformed("no header")};
        const auto header_text = header_of(text, end);
        if (!header_text) return base::Err{malformed("the header is not text")};
        const json header = json::parse(*header_text, nullptr, false);
        if (!header.is_object()) return base::Err{malformed("the header is not a JSON object")};

        PageFrame out;
        const auto id = number_field(header, "id");
        if (!id) return base::Err{malformed("the message has no number")};
        out.id_ = *id;
        auto document = string_field(header, "document");
        const auto fail = [&](const char* why) -> base::Result<PageFrame, MalformedFrame> {
          return base::Err{malformed(why, out.id_, document.value_or(""))};
        };
        auto command = string_field(header, "command");
        if (!command || !document) return fail("the header lacks a field");
        out.command_ = std::move(*command);
        out.document_ = std::move(*document);
        out.address_ = string_field(header, "address").value_or("");
        out.body_begin_ = end + 1;

        if (header.contains("piece")) {
          const auto call = number_field(header, "piece");
          const auto index = number_field(header, "index");
          if (!call || !index) return fail("a piece must name its call and index");
          out.kind_ = Kind::piece;
          out.call_ = *call;
          out.index_ = *index;
          out.text_ = std::move(frame);
          return out;
        }

        const auto args = header.find("args");
        const auto packed = header.find("packed");
        std::uint64_t args_units = 0;
        if (args == header.end() || !whole(*args, args_units)) {
          return fail("the argument length is not a count");
        }
        if (packed == header.end() || !packed->is_array() || packed->size() % 3 != 0 ||
            packed->size() / 3 > kMaxPacked) {
          return fail("packed members must be [name, count, length] triples");
        }
        if (header.contains("pieces")) {
          out.pieces_ = number_field(header, "pieces");
          if (!out.pieces_) return fail("the pieces' call is not a number");
        }
        const auto args_end = advance(text, out.body_begin_, args_units);
        if (!args_end) return fail("the argument text is cut short");
        out.args_end_ = *args_end;
        // With pieces, the packed lengths are offsets into the assembled text.
        std::size_t at = out.pieces_ ? 0 : out.args_end_;
        for (std::size_t i = 0; i < packed->size(); i += 3) {
          const json& name = (*packed)[i];
          Packed member;
          std::uint64_t units = 0;
          if (!name.is_string() || !whole((*packed)[i + 1], member.count) ||
              !whole((*packed)[i + 2], units)) {
            return fail("packed members must be [name, count, length] triples");
          }
          member.key = name.get<std::string>();
          member.begin = at;
          if (out.pieces_) {
            member.size = static_cast<std::size_t>(units);
            at += member.size;
          } else {
            const auto member_end = advance(text, at, units);
            if (!member_end) return fail("a packed text is cut short");
            member.size = *member_end - at;
            at = *member_end;
          }
          out.packed_units_ += units;
          out.packed_.push_back(std::move(member));
        }
        if ((out.pieces_ ? out.args_end_ : at) != text.size()) {
          return fail("text follows the last packed member");
        }
        out.text_ = std::move(frame);
        return out;
      },
      frame.text());
}

base::Result<InvokeArguments, std::string> PageFrame::arguments(
    const std::shared_ptr<const std::string>& assembled) const {
  const auto not_text = [] {
    return base::Err{std::string("malformed invocation arguments: not valid text")};
  };
  std::string args;
  if (const auto* utf16 = std::get_if<std::u16string_view>(&text_.text())) {
    auto converted = text::utf16_to_utf8(utf16->substr(body_begin_, args_end_ - body_begin_));
    if (!converted) return not_text();
    args = std::move(*converted);
  } else {
    args = std::string(
        std::get<std::string_view>(text_.text()).substr(body_begin_, args_end_ - body_begin_));
  }
  if (packed_.empty() && !pieces_) return InvokeArguments::from_json(std::move(args));

  std::vector<InvokeArguments::PackedBytes> members;
  members.reserve(packed_.size());
  if (pieces_) {
    // Every piece sent ahead must belong to a member.
    if (assembled == nullptr || packed_units_ != assembled->size()) {
      return base::Err{std::string(
          "malformed invocation arguments: the pieces sent ahead do not match the members")};
    }
    for (const Packed& member : packed_) {
      members.push_back({member.key, member.count,
                         std::string_view(*assembled).substr(member.begin, member.size),
                         assembled});
    }
  } else if (const auto* utf16 = std::get_if<std::u16string_view>(&text_.text())) {
    // Base64 is ASCII: the packed texts narrow to one byte a unit, all into one buffer that
    // the decoded arguments keep alive. Anything else is left for the decoder to refuse.
    auto narrow = std::make_shared<std::string>(static_cast<std::size_t>(packed_units_), '\0');
    char* out = narrow->data();
    for (const Packed& member : packed_) {
      for (const char16_t unit : utf16->substr(member.begin, member.size)) {
        *out++ = unit < 0x80 ? static_cast<char>(unit) : '\x80';
      }
    }
    std::size_t used = 0;
    for (const Packed& member : packed_) {
      members.push_back(
          {member.key, member.count, std::string_view(*narrow).substr(used, member.size), narrow});
      used += member.size;
    }
  } else {
    // UTF-8 text is decoded where the engine left it.
    const std::string_view utf8 = std::get<std::string_view>(text_.text());
    for (const Packed& member : packed_) {
      members.push_back(
          {member.key, member.count, utf8.substr(member.begin, member.size), text_.owner()});
    }
  }
  return InvokeArguments::from_json(std::move(args), std::move(members));
}

std::string PageFrame::piece_text() const {
  return std::visit(
      [&](auto text) {
        const auto body = text.substr(body_begin_);
        std::string out;
        out.reserve(body.size());
        for (const auto unit : body) {
          const auto code =
              static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<decltype(unit)>>(unit));
          out.push_back(code < 0x80 ? static_cast<char>(code) : '\x80');
        }
        return out;
      },
      text_.text());
}

std::string page_reply_message(std::string_view document, double id, const Reply& reply) {
  // Ids are the page's own whole numbers; %.17g writes any double back exactly.
  char number[32];
  std::snprintf(number, sizeof number, "%.17g", id);
  std::string out = "{\"hublot\":{\"document\":";
  out += JsonText::string(document).text();
  out += ",\"id\":";
  out += number;
  out += "},\"reply\":";
  out += reply_envelope(reply);
  out.push_back('}');
  return out;
}

}  // namespace shell
