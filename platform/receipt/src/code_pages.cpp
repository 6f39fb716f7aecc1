#include "code_pages.h"

#include <string_view>

namespace receipt {
namespace {

struct NumberedTable {
  int number;
  const code_pages::UpperHalf* table;
};

// ESC t's numbers, from Epson's "ESC/POS Command Reference", ESC t ("Select character code
// table"), the numbering every printer that speaks ESC/POS and the page-side encoders
// (receipt-printer-encoder's "epson" mapping, receiptline) use.
constexpr NumberedTable ESC_T_TABLES[] = {
    {0, &code_pages::cp437},    {2, &code_pages::cp850},      {3, &code_pages::cp860},
    {4, &code_pages::cp863},    {5, &code_pages::cp865},      {13, &code_pages::cp857},
    {14, &code_pages::cp737},   {15, &code_pages::iso8859_7}, {16, &code_pages::wpc1252},
    {17, &code_pages::cp866},   {18, &code_pages::cp852},     {19, &code_pages::cp858},
    {21, &code_pages::cp862},   {22, &code_pages::cp864},     {24, &code_pages::cp855},
    {32, &code_pages::cp869},   {39, &code_pages::iso8859_2}, {40, &code_pages::iso8859_15},
    {45, &code_pages::wpc1250}, {46, &code_pages::wpc1251},   {47, &code_pages::wpc1253},
    {48, &code_pages::wpc1254}, {49, &code_pages::wpc1255},   {50, &code_pages::wpc1256},
    {51, &code_pages::wpc1257}, {52, &code_pages::wpc1258},
};

// ESC R's international sets, from the same reference ("Select an international character
// set"): the characters that replace 0x23 # 0x24 $ 0x40 @ 0x5B [ 0x5C \ 0x5D ] 0x5E ^
// 0x60 ` 0x7B { 0x7C | 0x7D } 0x7E ~, in that order.
constexpr std::string_view REPLACED = "#$@[\\]^`{|}~";
constexpr std::u32string_view INTERNATIONAL_SETS[] = {
    U"#$@[\\]^`{|}~",  // 0 U.S.A.
    U"#$à°ç§^`éùè¨",   // 1 France
    U"#$§ÄÖÜ^`äöüß",   // 2 Germany
    U"£$@[\\]^`{|}~",  // 3 U.K.
    U"#$@ÆØÅ^`æøå~",   // 4 Denmark I
    U"#¤ÉÄÖÅÜéäöåü",   // 5 Sweden
    U"#$@º\\é^ùàòèì",  // 6 Italy
    U"₧$@¡Ñ¿^`¨ñ}~",   // 7 Spain I
    U"#$@[¥]^`{|}~",   // 8 Japan
    U"#¤ÉÆØÅÜéæøåü",   // 9 Norway
    U"#$ÉÆØÅÜéæøåü",   // 10 Denmark II
    U"#$á¡Ñ¿éüíñóú",   // 11 Spain II
    U"#$á¡Ñ¿éüíñóú",   // 12 Latin America
    U"#$@[₩]^`{|}~",   // 13 Korea
    U"#$ŽŠĐĆČžšđćč",   // 14 Slovenia/Croatia
    U"#$@[¥]^`{|}~",   // 15 China
};

}  // namespace

const code_pages::UpperHalf* code_page_numbered(int n) {
  for (const NumberedTable& entry : ESC_T_TABLES) {
    if (entry.number == n) return entry.table;
  }
  return nullptr;
}

bool international_set_known(int n) {
  return n >= 0 && n < static_cast<int>(std::size(INTERNATIONAL_SETS));
}

char32_t character_for(std::uint8_t byte, const code_pages::UpperHalf& upper, int set) {
  if (byte >= 0x80) return upper[byte - 0x80];
  if (set > 0 && international_set_known(set)) {
    const std::size_t at = REPLACED.find(static_cast<char>(byte));
    if (at != std::string_view::npos) return INTERNATIONAL_SETS[set][at];
  }
  return byte;
}

}  // namespace receipt
