#pragma once

// An IID written as the runtime's interface table writes it:
// "b96d755e-0319-4e92-a296-23436f46a1fc". The stand-in logs the interfaces it is asked for
// in these words, and the declarations' test compares our IIDs with the table in them.

#include <guiddef.h>

#include <cstdio>
#include <string>

namespace webview2_standin {

inline std::string iid_text(const IID& iid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0],
                iid.Data4[1], iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6],
                iid.Data4[7]);
  return text;
}

}  // namespace webview2_standin
