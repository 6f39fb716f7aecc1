#pragma once

// What a rendered ticket is: the picture, the text it printed and the events it met.

#include <string>
#include <vector>

#include "receipt/bitmap.h"
#include "receipt/paper.h"

namespace receipt {

enum class EventKind {
  full_cut,
  partial_cut,
  drawer_pulse,
  status_request,     // DLE EOT, DLE ENQ, GS r, GS I...: the till asks, nothing is printed
  unknown_command,    // a command this renderer does not know: its prefix was skipped
  ignored_command,    // a known command that changes nothing on paper (skipped by its length)
  refused_symbol,     // a barcode or 2D code whose data the symbology does not take
  truncated_command,  // the ticket ends inside a command
  paper_limit,        // the picture reached its greatest length; the rest was not drawn
};

struct Event {
  EventKind kind;
  int offset;          // where in the ticket's bytes the command starts
  int y;               // the picture's row the paper had reached
  std::string detail;  // e.g. "GS V 66 0", "pin 2, 100 ms on, 500 ms off"

  friend bool operator==(const Event&, const Event&) = default;
};

// "full cut", "drawer pulse"...: the words the support tool prints.
const char* event_kind_name(EventKind kind);

struct Rendering {
  Paper paper;
  Bitmap picture;                  // paper.dots wide, as long as the paper that came out
  std::vector<std::string> lines;  // the text of each printed line, in UTF-8
  std::vector<Event> events;

  std::string text() const;  // the lines, each ended by '\n'
};

// The picture with each cut drawn across it (a dashed line, gaps in its middle for a
// partial cut), for people to look at; the picture itself stays as the head printed it.
Bitmap picture_with_cuts(const Rendering& rendering);

}  // namespace receipt
