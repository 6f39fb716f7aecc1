#pragma once

// A notice for the person in front of the screen when there is nothing else to show it in
// (the program could not start): a box of the platform's own, with one button.

#include <string_view>

namespace shell {

// Shows `text` under `title` and returns once the person has closed the box. Where nothing
// can be shown (no display), returns at once.
void show_notice(std::string_view title, std::string_view text);

}  // namespace shell
