#include "shell/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace shell {
namespace {

using namespace std::string_literals;

constexpr std::string_view kCommand = "print_raw";

InvokeArguments parse(const std::string& json) {
  auto parsed = InvokeArguments::from_json(json);
  EXPECT_TRUE(parsed.has_value()) << json << "\n" << (parsed ? "" : parsed.error());
  // What follows then fails on arguments that are not an object.
  return std::move(parsed ? parsed : InvokeArguments::from_json("null")).value();
}

// The invalid-argument message must let a page developer find the fault: command and key.
void expect_names_command_and_key(const std::string& message, std::string_view key) {
  const auto quoted = [](std::string_view word) {
    std::string text(1, '"');
    text.append(word).push_back('"');
    return text;
  };
  EXPECT_NE(message.find(quoted(kCommand)), std::string::npos) << message;
  EXPECT_NE(message.find(quoted(key)), std::string::npos) << message;
  EXPECT_EQ(message.rfind("invalid argument", 0), 0u) << message;
}

std::string byte_array_text(const std::vector<std::uint8_t>& bytes, std::string_view comma) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += comma;
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

std::vector<std::uint8_t> random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// --- printerName --------------------------------------------------------------------------

struct StringCase {
  const char* name;
  std::string json;
  std::optional<std::string> value;  // nothing: refused with the invalid-argument message
  const char* reason = "";           // a fragment of the refusal
};

class StringArgument : public testing::TestWithParam<StringCase> {};

TEST_P(StringArgument, DecodesOrRefusesNamingCommandAndKey) {
  const StringCase& c = GetParam();
  const InvokeArguments args = parse(c.json);
  const auto name = args.string(kCommand, "printerName");
  if (c.value) {
    ASSERT_TRUE(name.has_value()) << name.error();
    EXPECT_EQ(*name, *c.value);
  } else {
    ASSERT_FALSE(name.has_value()) << *name;
    expect_names_command_and_key(name.error(), "printerName");
    EXPECT_NE(name.error().find(c.reason), std::string::npos) << name.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringArgument,
    testing::Values(
        StringCase{"plain", R"({"printerName":"Caisse","bytes":[]})", "Caisse"},
        StringCase{"empty_string_passes", R"({"printerName":""})", ""},
        StringCase{"untrimmed", R"({"printerName":"  EPSON TM \t"})", "  EPSON TM \t"},
        StringCase{"escapes_decoded",
                   R"({"printerName":"a\"b\\c\/d\be\ff\ng\rh\ti\u00e9\u20AC\ud83d\ude00"})",
                   "a\"b\\c/d\be\ff\ng\rh\ti\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        StringCase{"raw_utf8_kept", "{\"printerName\":\"Caf\xC3\xA9 \xF0\x9F\x96\xA8\"}",
                   "Caf\xC3\xA9 \xF0\x9F\x96\xA8"},
        StringCase{"escaped_nul", R"({"printerName":"a\u0000b"})", "a\0b"s},
        StringCase{"unrelated_keys_ignored",
                   R"({"x":{"printerName":1},"printerName":"A","y":[{"z":null}]})", "A"},
        StringCase{"duplicate_last_wins", R"({"printerName":"A","printerName":"B"})", "B"},
        StringCase{"duplicate_last_wins_over_valid", R"({"printerName":"A","printerName":1})",
                   std::nullopt, "found a number"},
        StringCase{"duplicate_invalid_then_valid", R"({"printerName":null,"printerName":"C"})",
                   "C"},
        StringCase{"escaped_key_matches", R"({"printer\u004eame":"E"})", "E"},
        StringCase{"whitespace_everywhere", " \n{ \"printerName\" \t:\r\n \"W\" \n} \n", "W"},
        StringCase{"missing", R"({"bytes":[1]})", std::nullopt, "missing"},
        StringCase{"snake_case_key", R"({"printer_name":"A"})", std::nullopt, "missing"},
        StringCase{"case_differs", R"({"PrinterName":"A"})", std::nullopt, "missing"},
        StringCase{"only_nested", R"({"a":{"printerName":"A"}})", std::nullopt, "missing"},
        StringCase{"null", R"({"printerName":null})", std::nullopt, "found null"},
        StringCase{"number", R"({"printerName":42})", std::nullopt, "found a number"},
        StringCase{"boolean", R"({"printerName":true})", std::nullopt, "found a boolean"},
        StringCase{"array", R"({"printerName":["A"]})", std::nullopt, "found an array"},
        StringCase{"object", R"({"printerName":{}})", std::nullopt, "found an object"},
        StringCase{"lone_high_surrogate", R"({"printerName":"A\ud800"})", std::nullopt,
                   "surrogate"},
        StringCase{"lone_low_surrogate", R"({"printerName":"\udc00A"})", std::nullopt, "surrogate"},
        StringCase{"high_then_non_low", R"({"printerName":"\ud800\u0041"})", std::nullopt,
                   "surrogate"},
        StringCase{"reversed_pair", R"({"printerName":"\ude00\ud83d"})", std::nullopt, "surrogate"},
        StringCase{"top_level_array", R"([{"printerName":"A"}])", std::nullopt,
                   "not a JSON object"},
        StringCase{"top_level_string", R"("printerName")", std::nullopt, "not a JSON object"},
        StringCase{"top_level_null", "null", std::nullopt, "not a JSON object"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- bytes --------------------------------------------------------------------------------

struct BytesCase {
  const char* name;
  std::string json;
  std::optional<std::vector<std::uint8_t>> value;
  const char* reason = "";
};

class BytesArgument : public testing::TestWithParam<BytesCase> {};

TEST_P(BytesArgument, DecodesOrRefusesNamingCommandAndKey) {
  const BytesCase& c = GetParam();
  const InvokeArguments args = parse(c.json);
  const auto bytes = args.bytes(kCommand, "bytes");
  if (c.value) {
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(*bytes, *c.value);
  } else {
    ASSERT_FALSE(bytes.has_value());
    expect_names_command_and_key(bytes.error(), "bytes");
    EXPECT_NE(bytes.error().find(c.reason), std::string::npos) << bytes.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BytesArgument,
    testing::Values(
        BytesCase{"bounds", R"({"bytes":[0,255]})", std::vector<std::uint8_t>{0, 255}},
        BytesCase{"empty", R"({"bytes":[]})", std::vector<std::uint8_t>{}},
        BytesCase{"empty_with_space", R"({"bytes":[ ]})", std::vector<std::uint8_t>{}},
        BytesCase{"pretty", "{\"bytes\": [\n  27 ,\t64,\r\n  10\n]\n}",
                  std::vector<std::uint8_t>{27, 64, 10}},
        BytesCase{"three_digit_edges", R"({"bytes":[100,199,200,209,249,250,254,255,99,9]})",
                  std::vector<std::uint8_t>{100, 199, 200, 209, 249, 250, 254, 255, 99, 9}},
        BytesCase{"duplicate_last_wins", R"({"bytes":[1],"bytes":[2,3]})",
                  std::vector<std::uint8_t>{2, 3}},
        BytesCase{"other_members_around", R"({"a":[256],"bytes":[7],"b":"x"})",
                  std::vector<std::uint8_t>{7}},
        BytesCase{"above_255", R"({"bytes":[1,256]})", std::nullopt, "element 1"},
        BytesCase{"far_above", R"({"bytes":[300]})", std::nullopt, "element 0"},
        BytesCase{"many_digits", R"({"bytes":[1000]})", std::nullopt, "element 0"},
        BytesCase{"huge_number", R"({"bytes":[18446744073709551616]})", std::nullopt, "element 0"},
        BytesCase{"negative", R"({"bytes":[-1]})", std::nullopt, "element 0"},
        BytesCase{"negative_zero", R"({"bytes":[0,-0]})", std::nullopt, "element 1"},
        BytesCase{"fraction", R"({"bytes":[1.5]})", std::nullopt, "element 0"},
        BytesCase{"integral_fraction", R"({"bytes":[1.0]})", std::nullopt, "element 0"},
        BytesCase{"exponent", R"({"bytes":[1e2]})", std::nullopt, "element 0"},
        BytesCase{"exponent_upper", R"({"bytes":[2,1E0]})", std::nullopt, "element 1"},
        BytesCase{"string_element", R"({"bytes":[1,"1"]})", std::nullopt, "element 1"},
        BytesCase{"boolean_element", R"({"bytes":[true]})", std::nullopt, "element 0"},
        BytesCase{"null_element", R"({"bytes":[0,1,null]})", std::nullopt, "element 2"},
        BytesCase{"nested_array", R"({"bytes":[[1]]})", std::nullopt, "element 0"},
        BytesCase{"object_element", R"({"bytes":[1,{"a":[2]}]})", std::nullopt, "element 1"},
        BytesCase{"string", R"({"bytes":"AQID"})", std::nullopt, "found a string"},
        BytesCase{"object", R"({"bytes":{"0":1}})", std::nullopt, "found an object"},
        BytesCase{"number", R"({"bytes":1})", std::nullopt, "found a number"},
        BytesCase{"null", R"({"bytes":null})", std::nullopt, "found null"},
        BytesCase{"missing", R"({"printerName":"A"})", std::nullopt, "missing"},
        BytesCase{"last_duplicate_invalid", R"({"bytes":[1],"bytes":[256]})", std::nullopt,
                  "element 0"},
        BytesCase{"top_level_array", "[1,2,3]", std::nullopt, "not a JSON object"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the block-wise byte-array path ---------------------------------------------------------

// The byte-array scanner works on 64-byte blocks; a fault must be caught whatever its
// place relative to a block boundary, and every element decoded whatever its place.
TEST(ByteArrayBlocks, DecodesEveryLayoutAndLength) {
  for (std::string_view comma : {",", ", ", " ,", ",\n  "}) {
    for (std::size_t count : {1u, 2u, 15u, 16u, 17u, 31u, 63u, 64u, 65u, 100u, 333u, 1000u}) {
      const std::vector<std::uint8_t> expected = random_bytes(count, static_cast<unsigned>(count));
      const InvokeArguments args =
          parse(R"({"printerName":"P","bytes":)" + byte_array_text(expected, comma) + "}");
      const auto bytes = args.bytes(kCommand, "bytes");
      ASSERT_TRUE(bytes.has_value()) << bytes.error();
      EXPECT_EQ(*bytes, expected) << "count " << count << " comma '" << comma << "'";
    }
  }
}

TEST(ByteArrayBlocks, EveryValueAtEveryOffset) {
  // All 256 values, shifted through every alignment of a block.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  for (std::size_t pad = 0; pad < 64; ++pad) {
    const std::string json =
        "{\"" + std::string(pad, 'k') + "\":0,\"bytes\":" + byte_array_text(all, ",") + "}";
    const auto bytes = parse(json).bytes(kCommand, "bytes");
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(*bytes, all) << "pad " << pad;
  }
}

struct BadElement {
  const char* text;
  bool well_formed;  // false: the whole text is malformed JSON
};

TEST(ByteArrayBlocks, FaultAtEveryPositionIsCaught) {
  const BadElement faults[] = {
      {"256", true},  {"259", true},   {"260", true},  {"300", true}, {"999", true},
      {"1000", true}, {"0255", false}, {"-1", true},   {"-0", true},  {"1.5", true},
      {"1e2", true},  {"\"7\"", true}, {"null", true}, {"[1]", true}, {"01", false},
      {"00", false},  {"", false},     {"1 2", false}, {"+1", false}, {"0x1", false},
  };
  const std::vector<std::uint8_t> filler = random_bytes(200, 7);
  for (const BadElement& fault : faults) {
    for (std::size_t at = 0; at < 150; ++at) {
      std::string array = "[";
      for (std::size_t i = 0; i < filler.size(); ++i) {
        if (i != 0) array += ',';
        array += i == at ? std::string(fault.text) : std::to_string(filler[i]);
      }
      array += "]";
      const std::string json = R"({"printerName":"P","bytes":)" + array + "}";
      auto parsed = InvokeArguments::from_json(json);
      ASSERT_EQ(parsed.has_value(), fault.well_formed) << fault.text << " at " << at;
      if (!parsed) {
        EXPECT_EQ(parsed.error().rfind("malformed invocation arguments", 0), 0u);
        continue;
      }
      const auto bytes = parsed->bytes(kCommand, "bytes");
      ASSERT_FALSE(bytes.has_value()) << fault.text << " at " << at;
      EXPECT_NE(bytes.error().find("element " + std::to_string(at) + " "), std::string::npos)
          << bytes.error();
    }
  }
}

TEST(ByteArrayBlocks, TicketOfTwoMebibytes) {
  const std::vector<std::uint8_t> expected = random_bytes(2'097'152, 2024);
  const InvokeArguments args =
      parse(R"({"printerName":"Caisse","bytes":)" + byte_array_text(expected, ",") + "}");
  const auto bytes = args.bytes(kCommand, "bytes");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_EQ(bytes->size(), expected.size());
  EXPECT_TRUE(*bytes == expected);
}

TEST(ByteArrayBlocks, HugeArrayWithOneBadElementAtTheEnd) {
  std::vector<std::uint8_t> bytes = random_bytes(100'000, 9);
  std::string array = byte_array_text(bytes, ",");
  array.insert(array.size() - 1, ",256");
  const auto decoded = parse(R"({"bytes":)" + array + "}").bytes(kCommand, "bytes");
  ASSERT_FALSE(decoded.has_value());
  EXPECT_NE(decoded.error().find("element 100000 "), std::string::npos) << decoded.error();
}

// --- packed members -----------------------------------------------------------------------
// A byte array may travel beside the JSON text as base64, its place in the text holding
// []. Whatever the arguments, the two forms must read exactly alike.

// Written apart from the decoder under test, the plain way.
std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const unsigned quantum =
        (bytes[i] << 16) | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
    out += kDigits[(quantum >> 18) & 63];
    out += kDigits[(quantum >> 12) & 63];
    out += left > 1 ? kDigits[(quantum >> 6) & 63] : '=';
    out += left > 2 ? kDigits[quantum & 63] : '=';
  }
  return out;
}

// A packed member that owns its text, as the engine's end hands it over.
InvokeArguments::PackedBytes packed(std::string key, std::uint64_t count, std::string text) {
  auto owner = std::make_shared<const std::string>(std::move(text));
  return {std::move(key), count, *owner, owner};
}

std::string with_value(std::string shape, const std::string& value) {
  const std::size_t at = shape.find('@');
  EXPECT_NE(at, std::string::npos) << shape;
  return shape.replace(at, 1, value);
}

// What a command would see of one key: the value or the refusal, for both readings.
std::string read_as_string(const InvokeArguments& args, std::string_view key) {
  const auto value = args.string(kCommand, key);
  return value ? "value " + *value : "error " + value.error();
}

std::string read_as_bytes(const InvokeArguments& args, std::string_view key) {
  const auto value = args.bytes(kCommand, key);
  return value ? "value " + byte_array_text(*value, ",") : "error " + value.error();
}

// Each shape holds '@' where the array goes; "bytes" is its last member of that name.
const char* const kShapes[] = {
    R"({"printerName":"P","bytes":@})",
    R"({"bytes":@,"printerName":"P"})",
    R"({"bytes":[1,2],"bytes":@})",
    R"({"bytes":"earlier","printerName":"P","bytes":@})",
    R"({"byt\u0065s":@})",
    " {\n \"bytes\" :\t@ ,\"other\":[1.5]}",
    R"({"nested":[[1,2],[3,[4]]],"bytes":@,"obj":{"bytes":[256],"printerName":7}})",
    R"({"printerName":null,"bytes":@,"printerName":"last"})",
};

TEST(PackedMember, ReadsExactlyAsTheArrayWrittenOut) {
  std::vector<std::vector<std::uint8_t>> arrays;
  for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 1023u, 1024u, 1025u, 4096u}) {
    arrays.push_back(random_bytes(count, static_cast<unsigned>(count) + 11));
  }
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  arrays.push_back(all);
  for (const char* shape : kShapes) {
    for (const auto& array : arrays) {
      SCOPED_TRACE(std::string(shape) + " with " + std::to_string(array.size()) + " bytes");
      const InvokeArguments written = parse(with_value(shape, byte_array_text(array, ",")));
      for (const std::string placeholder : {"[]", "[ ]"}) {
        auto sent = InvokeArguments::from_json(with_value(shape, placeholder),
                                               {packed("bytes", array.size(), base64(array))});
        ASSERT_TRUE(sent.has_value()) << sent.error();
        for (std::string_view key : {"bytes", "printerName", "other", "missing"}) {
          EXPECT_EQ(read_as_bytes(*sent, key), read_as_bytes(written, key)) << key;
          EXPECT_EQ(read_as_string(*sent, key), read_as_string(written, key)) << key;
        }
      }
    }
  }
}

TEST(PackedMember, EveryLengthAndEveryValueDecodes) {
  for (std::size_t count = 0; count < 200; ++count) {
    const std::vector<std::uint8_t> expected = random_bytes(count, static_cast<unsigned>(count));
    auto args =
        InvokeArguments::from_json(R"({"bytes":[]})", {packed("bytes", count, base64(expected))});
    ASSERT_TRUE(args.has_value()) << count << ": " << args.error();
    EXPECT_EQ(*args->bytes(kCommand, "bytes"), expected) << count;
  }
  const std::vector<std::uint8_t> ticket = random_bytes(2'097'152, 77);
  auto args = InvokeArguments::from_json(R"({"printerName":"Caisse","bytes":[]})",
                                         {packed("bytes", ticket.size(), base64(ticket))});
  ASSERT_TRUE(args.has_value()) << args.error();
  InvokeArguments moved = std::move(*args);
  EXPECT_TRUE(*moved.bytes(kCommand, "bytes") == ticket);
  EXPECT_TRUE(*moved.bytes(kCommand, "bytes") == ticket) << "a second reading gives the same";
}

TEST(PackedMember, SeveralMembersEachFindTheirPlace) {
  const std::vector<std::uint8_t> a = random_bytes(1500, 1);
  const std::vector<std::uint8_t> b = random_bytes(7, 2);
  auto args = InvokeArguments::from_json(
      R"({"a":[],"printerName":"P","b\u00e9":[]})",
      {packed("b\xC3\xA9", b.size(), base64(b)), packed("a", a.size(), base64(a))});
  ASSERT_TRUE(args.has_value()) << args.error();
  EXPECT_EQ(*args->bytes(kCommand, "a"), a);
  EXPECT_EQ(*args->bytes(kCommand, "b\xC3\xA9"), b);
  EXPECT_EQ(*args->string(kCommand, "printerName"), "P");
}

struct PackedFault {
  const char* name;
  std::string json;
  std::uint64_t count;
  std::string base64;  // for the member "bytes"
  const char* reason;
};

class PackedMemberFault : public testing::TestWithParam<PackedFault> {};

TEST_P(PackedMemberFault, RefusedWithTheShellsOwnText) {
  const PackedFault& c = GetParam();
  const auto args = InvokeArguments::from_json(c.json, {packed("bytes", c.count, c.base64)});
  ASSERT_FALSE(args.has_value());
  EXPECT_EQ(args.error().rfind("malformed invocation arguments: ", 0), 0u) << args.error();
  EXPECT_NE(args.error().find(c.reason), std::string::npos) << args.error();
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackedMemberFault,
    testing::Values(
        PackedFault{"key_absent", R"({"printerName":"P"})", 1, "AQ==", "no member"},
        PackedFault{"key_only_nested", R"({"o":{"bytes":[]}})", 1, "AQ==", "no member"},
        PackedFault{"key_case_differs", R"({"Bytes":[]})", 1, "AQ==", "no member"},
        PackedFault{"top_level_array", R"([[]])", 1, "AQ==", "no member"},
        PackedFault{"top_level_empty_array", R"([])", 1, "AQ==", "no member"},
        PackedFault{"place_not_empty", R"({"bytes":[1]})", 1, "AQ==", "not []"},
        PackedFault{"place_string", R"({"bytes":"AQ=="})", 1, "AQ==", "not []"},
        PackedFault{"place_null", R"({"bytes":null})", 1, "AQ==", "not []"},
        PackedFault{"place_object", R"({"bytes":{}})", 1, "AQ==", "not []"},
        PackedFault{"place_nested_empty", R"({"bytes":[[]]})", 1, "AQ==", "not []"},
        PackedFault{"last_duplicate_not_empty", R"({"bytes":[],"bytes":[1]})", 1, "AQ==", "not []"},
        PackedFault{"bad_digit", R"({"bytes":[]})", 3, "AQ*D", "malformed"},
        PackedFault{"url_safe_digit", R"({"bytes":[]})", 3, "AQ_D", "malformed"},
        PackedFault{"space", R"({"bytes":[]})", 3, "AQ D", "malformed"},
        PackedFault{"non_ascii", R"({"bytes":[]})", 3, "AQ\xC3\xA9", "malformed"},
        PackedFault{"padding_inside", R"({"bytes":[]})", 6, "AQ==AQID", "malformed"},
        PackedFault{"padding_for_whole_quantum", R"({"bytes":[]})", 3, "AQI=", "malformed"},
        PackedFault{"one_pad_for_one_byte", R"({"bytes":[]})", 1, "AQA=", "malformed"},
        PackedFault{"stray_bits_one_byte", R"({"bytes":[]})", 1, "AR==", "malformed"},
        PackedFault{"stray_bits_two_bytes", R"({"bytes":[]})", 2, "AQJ=", "malformed"},
        PackedFault{"unpadded", R"({"bytes":[]})", 1, "AQ", "not as long"},
        PackedFault{"too_long", R"({"bytes":[]})", 1, "AQ==AQ==", "not as long"},
        PackedFault{"count_above_text", R"({"bytes":[]})", 4, "AQID", "not as long"},
        PackedFault{"count_two_unpadded", R"({"bytes":[]})", 2, "AQID", "malformed"},
        PackedFault{"count_zero_with_text", R"({"bytes":[]})", 0, "AQID", "not as long"},
        PackedFault{"huge_count", R"({"bytes":[]})", std::uint64_t{1} << 62, "AQID",
                    "out of range"},
        PackedFault{"largest_count", R"({"bytes":[]})", ~std::uint64_t{0}, "AQID", "out of range"},
        PackedFault{"malformed_json_first", R"({"bytes":[])", 3, "AQID", "unexpected end"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackedMember, GivenTwiceIsRefused) {
  const auto args = InvokeArguments::from_json(
      R"({"bytes":[],"bytes":[]})", {packed("bytes", 3, "AQID"), packed("bytes", 3, "AQID")});
  ASSERT_FALSE(args.has_value());
  EXPECT_NE(args.error().find("given twice"), std::string::npos) << args.error();
}

// The digit check works 16 bytes at a time: a bad digit must be caught wherever it is.
TEST(PackedMember, BadDigitAtEveryPositionIsCaught) {
  const std::vector<std::uint8_t> bytes = random_bytes(90, 5);
  const std::string good = base64(bytes);
  ASSERT_TRUE(InvokeArguments::from_json(R"({"bytes":[]})", {packed("bytes", bytes.size(), good)}));
  for (const char bad : {'*', '=', '-', '\0', '\x80', '\xFF', '@', '[', '`', '{', ':'}) {
    for (std::size_t at = 0; at < good.size(); ++at) {
      std::string text = good;
      text[at] = bad;
      EXPECT_FALSE(
          InvokeArguments::from_json(R"({"bytes":[]})", {packed("bytes", bytes.size(), text)}))
          << "byte " << static_cast<int>(static_cast<unsigned char>(bad)) << " at " << at;
    }
  }
}

// --- malformed text -----------------------------------------------------------------------

struct MalformedCase {
  const char* name;
  std::string json;
  const char* reason;
};

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, RefusedWithTheShellsOwnText) {
  const MalformedCase& c = GetParam();
  const auto parsed = InvokeArguments::from_json(c.json);
  ASSERT_FALSE(parsed.has_value()) << c.json;
  EXPECT_EQ(parsed.error().rfind("malformed invocation arguments: ", 0), 0u) << parsed.error();
  EXPECT_NE(parsed.error().find(c.reason), std::string::npos) << parsed.error();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Malformed,
    testing::Values(
        MalformedCase{"empty", "", "unexpected end"},
        MalformedCase{"only_space", " \n", "unexpected end"},
        MalformedCase{"truncated_object", R"({"printerName":"A")", "unexpected end"},
        MalformedCase{"truncated_key", R"({"printerName)", "unterminated string"},
        MalformedCase{"truncated_after_colon", R"({"a":)", "unexpected end"},
        MalformedCase{"truncated_array", R"({"bytes":[1,2)", "unexpected end"},
        MalformedCase{"truncated_array_comma", R"({"bytes":[1,)", "unexpected end"},
        MalformedCase{"truncated_literal", R"({"a":tru)", "invalid literal"},
        MalformedCase{"trailing_comma_array", R"({"bytes":[1,2,]})", "unexpected character"},
        MalformedCase{"trailing_comma_object", R"({"a":1,})", "expected a member name"},
        MalformedCase{"leading_comma", "[,1]", "unexpected character"},
        MalformedCase{"double_comma", R"({"bytes":[1,,2]})", "unexpected character"},
        MalformedCase{"missing_comma", R"({"a":1 "b":2})", "expected ','"},
        MalformedCase{"missing_colon", R"({"a" 1})", "expected ':'"},
        MalformedCase{"unquoted_key", "{a:1}", "expected a member name"},
        MalformedCase{"number_key", "{1:1}", "expected a member name"},
        MalformedCase{"single_quotes", "{'a':1}", "expected a member name"},
        MalformedCase{"mismatched_close", R"({"a":[1}})", "expected ','"},
        MalformedCase{"bad_escape", R"({"a":"\x41"})", "invalid escape"},
        MalformedCase{"upper_u_escape", R"({"a":"\U0041"})", "invalid escape"},
        MalformedCase{"short_u_escape", R"({"a":"\u12"})", "invalid \\u escape"},
        MalformedCase{"non_hex_u_escape", R"({"a":"\u12G4"})", "invalid \\u escape"},
        MalformedCase{"escaped_end", R"({"a":"\")", "unterminated string"},
        MalformedCase{"control_char", "{\"printerName\":\"a\x01b\"}", "control character"},
        MalformedCase{"raw_newline", "{\"a\":\"a\nb\"}", "control character"},
        MalformedCase{"raw_tab", "{\"a\":\"\t\"}", "control character"},
        MalformedCase{"raw_nul", "{\"a\":\"a\0b\"}"s, "control character"},
        MalformedCase{"utf8_overlong", "{\"a\":\"\xC0\xAF\"}", "invalid UTF-8"},
        MalformedCase{"utf8_overlong_three", "{\"a\":\"\xE0\x80\xAF\"}", "invalid UTF-8"},
        MalformedCase{"utf8_surrogate", "{\"a\":\"\xED\xA0\x80\"}", "invalid UTF-8"},
        MalformedCase{"utf8_above_max", "{\"a\":\"\xF4\x90\x80\x80\"}", "invalid UTF-8"},
        MalformedCase{"utf8_lone_continuation", "{\"a\":\"\x80\"}", "invalid UTF-8"},
        MalformedCase{"utf8_truncated", "{\"a\":\"\xE2\x82\"}", "invalid UTF-8"},
        MalformedCase{"utf8_ff", "{\"a\":\"\xFF\"}", "invalid UTF-8"},
        MalformedCase{"utf8_in_long_string",
                      "{\"a\":\"" + std::string(40, 'x') + "\xC3" + std::string(40, 'y') + "\"}",
                      "invalid UTF-8"},
        MalformedCase{"utf8_in_key", "{\"\xC3(\":1}", "invalid UTF-8"},
        MalformedCase{"non_ascii_outside_string", "{\"a\":\xC3\xA9}", "unexpected character"},
        MalformedCase{"byte_order_mark", "\xEF\xBB\xBF{}", "unexpected character"},
        MalformedCase{"leading_zero", R"({"a":01})", "leading zero"},
        MalformedCase{"negative_leading_zero", R"({"a":-01})", "leading zero"},
        MalformedCase{"leading_zero_in_bytes", R"({"bytes":[1,02]})", "leading zero"},
        MalformedCase{"plus_sign", R"({"a":+1})", "unexpected character"},
        MalformedCase{"bare_minus", R"({"a":-})", "invalid number"},
        MalformedCase{"dot_first", R"({"a":.5})", "unexpected character"},
        MalformedCase{"dot_last", R"({"a":1.})", "invalid number"},
        MalformedCase{"empty_exponent", R"({"a":1e})", "invalid number"},
        MalformedCase{"signed_empty_exponent", R"({"a":1e+})", "invalid number"},
        MalformedCase{"hex_number", R"({"a":0x10})", "expected ','"},
        MalformedCase{"nan", R"({"a":NaN})", "unexpected character"},
        MalformedCase{"infinity", R"({"a":Infinity})", "unexpected character"},
        MalformedCase{"negative_infinity", R"({"a":-Infinity})", "invalid number"},
        MalformedCase{"capital_true", R"({"a":True})", "unexpected character"},
        MalformedCase{"block_comment", "/* x */{}", "unexpected character"},
        MalformedCase{"line_comment", "{} // x", "unexpected text after the value"},
        MalformedCase{"two_values", "{}{}", "unexpected text after the value"},
        MalformedCase{"extra_bracket", "[1]]", "unexpected text after the value"},
        MalformedCase{"trailing_nul", "{}\0"s, "unexpected text after the value"},
        MalformedCase{"two_numbers", "1 2", "unexpected text after the value"},
        MalformedCase{"vertical_tab_space", "{\v}", "expected a member name"},
        MalformedCase{"deep_arrays", std::string(100000, '['), "nesting deeper than 512"},
        MalformedCase{"deep_objects",
                      [] {
                        std::string s;
                        for (int i = 0; i < 100000; ++i) s += "{\"a\":";
                        return s;
                      }(),
                      "nesting deeper than 512"},
        MalformedCase{"deep_closed", std::string(100000, '[') + std::string(100000, ']'),
                      "nesting deeper than 512"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Nesting, FiveHundredTwelveLevelsAreAccepted) {
  const std::string deepest = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(InvokeArguments::from_json(deepest).has_value());
  const std::string too_deep = std::string(513, '[') + std::string(513, ']');
  EXPECT_FALSE(InvokeArguments::from_json(too_deep).has_value());
}

// Well-formed texts that look suspicious: accepted, since RFC 8259 allows them.
TEST(WellFormed, UnusualButValidTextsAreAccepted) {
  const std::string texts[] = {"0",
                               "-0",
                               "-0.0e-0",
                               "1E+2",
                               "123456789012345678901234567890",
                               "\"\"",
                               "true",
                               "[]",
                               "{}",
                               "[[],{},\"\",0,null]",
                               R"({"":1})",
                               R"({"a":"\ud800"})",
                               " \t\r\n{}\n",
                               "{\"\xF0\x9F\x98\x80\":\"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"}",
                               R"({"bytes":[1,2,3],"bytes":"again"})"};
  for (const std::string& text : texts) {
    const auto parsed = InvokeArguments::from_json(text);
    EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  }
}

TEST(Ownership, LookupsSurviveMovesOfShortAndLongTexts) {
  for (const std::string& name : {"A"s, std::string(100, 'n')}) {
    auto parsed = InvokeArguments::from_json(R"({"printerName":")" + name + R"(","bytes":[9]})");
    ASSERT_TRUE(parsed.has_value());
    InvokeArguments moved = std::move(parsed).value();
    InvokeArguments again = std::move(moved);
    ASSERT_TRUE(again.string(kCommand, "printerName").has_value());
    EXPECT_EQ(*again.string(kCommand, "printerName"), name);
    EXPECT_EQ(*again.bytes(kCommand, "bytes"), std::vector<std::uint8_t>{9});
  }
}

}  // namespace
}  // namespace shell
