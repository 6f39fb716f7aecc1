#include "shell/backend/page_request.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "text/utf.h"

namespace shell {
namespace {

using nlohmann::json;

// The page object packs at most 64 members; the native end does not trust that either.
constexpr std::size_t kMaxPacked = 64;
constexpr double kMaxExact = 9007199254740992.0;  // 2^53

base::Result<PageRequest, std::string> malformed(const char* why) {
  return base::Err{std::string("The invocation is malformed: ") + why};
}

// A length or count as the page wrote it: a whole number a script can hold exactly.
bool whole(const json& value, std::uint64_t& out) {
  if (value.is_number_unsigned()) {
    out = value.get<std::uint64_t>();
    return out <= static_cast<std::uint64_t>(kMaxExact);
  }
  return false;
}

}  // namespace

base::Result<PageRequest, std::string> PageRequest::parse(std::u16string_view text,
                                                          std::shared_ptr<const void> owner) {
  if (text.empty() || text.front() != u'#') return malformed("no frame");
  const std::size_t end = text.find(u'\n');
  if (end == std::u16string_view::npos) return malformed("no header");
  auto header_text = text::utf16_to_utf8(text.substr(1, end - 1));
  if (!header_text) return malformed("the header is not text");
  const json header = json::parse(*header_text, nullptr, false);
  if (!header.is_object()) return malformed("the header is not a JSON object");

  PageRequest request;
  const auto id = header.find("id");
  const auto command = header.find("command");
  const auto document = header.find("document");
  const auto args = header.find("args");
  const auto packed = header.find("packed");
  if (id == header.end() || !id->is_number() || command == header.end() || !command->is_string() ||
      document == header.end() || !document->is_string() || args == header.end() ||
      packed == header.end() || !packed->is_array() || packed->size() % 3 != 0 ||
      packed->size() / 3 > kMaxPacked) {
    return malformed("the header lacks a field");
  }
  request.id_ = id->get<double>();
  if (!std::isfinite(request.id_)) return malformed("the request number is not finite");
  request.command_ = command->get<std::string>();
  request.document_ = document->get<std::string>();

  std::uint64_t size = 0;
  if (!whole(*args, size)) return malformed("the argument length is not a count");
  std::size_t at = end + 1;
  const std::size_t body = text.size() - at;
  if (size > body) return malformed("the argument text is cut short");
  request.args_begin_ = at;
  request.args_size_ = static_cast<std::size_t>(size);
  at += request.args_size_;
  for (std::size_t i = 0; i < packed->size(); i += 3) {
    const json& name = (*packed)[i];
    Packed member;
    if (!name.is_string() || !whole((*packed)[i + 1], member.count) ||
        !whole((*packed)[i + 2], size)) {
      return malformed("packed members must be [name, count, length] triples");
    }
    if (size > text.size() - at) return malformed("a packed text is cut short");
    member.key = name.get<std::string>();
    member.begin = at;
    member.size = static_cast<std::size_t>(size);
    at += member.size;
    request.packed_.push_back(std::move(member));
  }
  if (at != text.size()) return malformed("text follows the last packed member");
  request.text_ = text;
  request.owner_ = std::move(owner);
  return request;
}

base::Result<InvokeArguments, std::string> PageRequest::arguments() const {
  auto args = text::utf16_to_utf8(text_.substr(args_begin_, args_size_));
  if (!args) return base::Err{std::string("malformed invocation arguments: not valid text")};
  if (packed_.empty()) return InvokeArguments::from_json(std::move(*args));

  // Base64 is ASCII: the packed texts narrow to one byte a unit, all into one buffer that
  // the decoded arguments keep alive. Anything else is left for the decoder to refuse.
  std::size_t total = 0;
  for (const Packed& member : packed_) total += member.size;
  auto narrow = std::make_shared<std::string>(total, '\0');
  char* out = narrow->data();
  for (const Packed& member : packed_) {
    for (const char16_t unit : text_.substr(member.begin, member.size)) {
      *out++ = unit < 0x80 ? static_cast<char>(unit) : '\x80';
    }
  }
  std::vector<InvokeArguments::PackedBytes> members;
  members.reserve(packed_.size());
  std::size_t used = 0;
  for (const Packed& member : packed_) {
    members.push_back(
        {member.key, member.count, std::string_view(*narrow).substr(used, member.size), narrow});
    used += member.size;
  }
  return InvokeArguments::from_json(std::move(*args), std::move(members));
}

std::string page_reply_message(std::string_view document, double id, const Reply& reply) {
  // Ids are the page's own whole numbers; %.17g writes any double back exactly.
  char number[32];
  std::snprintf(number, sizeof number, "%.17g", id);
  std::string out = "{\"hublot\":{\"document\":";
  out += json_quote(document);
  out += ",\"id\":";
  out += number;
  out += "},\"reply\":";
  out += reply_envelope(reply);
  out.push_back('}');
  return out;
}

}  // namespace shell
