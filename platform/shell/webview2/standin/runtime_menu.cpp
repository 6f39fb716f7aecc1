// The runtime's default context menu (see runtime_menu.h). An entry's name is "the English
// label of the menu item in lower camel case" (CoreWebView2ContextMenuItem.Name: "saveAs",
// "openLinkInNewWindow", ...); which entries each target gets follows the runtime's menus.

#include "runtime_menu.h"

#include <utility>

namespace webview2_standin {

HRESULT MenuItems::get_Count(UINT32* count) {
  STANDIN_ON_UI_THREAD("get_Count");
  return hand_out(static_cast<UINT32>(items_.size()), count);
}

HRESULT MenuItems::GetValueAtIndex(UINT32 index, shell::webview2::ContextMenuItem** item) {
  STANDIN_ON_UI_THREAD("GetValueAtIndex");
  if (item == nullptr) return E_POINTER;
  if (index >= items_.size()) return E_INVALIDARG;
  // The caller gets a reference of its own to release, as COM asks of an interface pointer handed
  // out, while the collection keeps its pointer at the same place.
  items_[index]->AddRef();
  *item = items_[index];
  return S_OK;
}

HRESULT MenuItems::RemoveValueAtIndex(UINT32 index) {
  STANDIN_ON_UI_THREAD("RemoveValueAtIndex");
  if (index >= items_.size()) return E_INVALIDARG;
  // Erasing moves the later entries down by one, so a program removing entries as it walks must
  // look at the same index again. Taking index 3 out of the page menu, its separator, leaves
  // "saveAs" at 3.
  items_.erase(items_.begin() + index);
  return S_OK;
}

// Reads the collection as it stands, so entries the program has removed are missing, and
// separators show up under their own name.
nlohmann::json MenuItems::names() const {
  nlohmann::json names = nlohmann::json::array();
  for (const MenuItem* item : items_) names.push_back(utf8(item->name().c_str()));
  return names;
}

HRESULT MenuRequested::get_MenuItems(shell::webview2::ContextMenuItemCollection** items) {
  STANDIN_ON_UI_THREAD("get_MenuItems");
  if (items == nullptr) return E_POINTER;
  // Each call hands out the one collection this object holds, not a copy: what the program removes
  // through it is gone for whoever reads the menu afterwards.
  items_->AddRef();
  *items = items_;
  return S_OK;
}

HRESULT MenuRequested::get_ContextMenuTarget(shell::webview2::ContextMenuTarget** target) {
  STANDIN_ON_UI_THREAD("get_ContextMenuTarget");
  if (target == nullptr) return E_POINTER;
  target_->AddRef();
  *target = target_;
  return S_OK;
}

namespace {

using Target = step::ContextMenu::Target;

// The kind defaults to a command, so most rows need only a name; separators and submenus give
// theirs.
struct Entry {
  const wchar_t* name;
  shell::webview2::ContextMenuItemKind kind = shell::webview2::kMenuItemCommand;
};

constexpr Entry kSeparator{L"separator", shell::webview2::kMenuItemSeparator};

std::vector<Entry> entries_for(Target target) {
  switch (target) {
    case Target::page:
      return {{L"back"}, {L"forward"}, {L"reload"}, kSeparator, {L"saveAs"}, {L"print"}};
    case Target::link:
      return {{L"openLinkInNewWindow"},
              {L"saveLinkAs"},
              {L"copyLinkLocation"},
              kSeparator,
              {L"back"},
              {L"forward"},
              {L"reload"}};
    case Target::editable:
      // Separators are entries like the others and take up an index: this menu counts 12, with
      // "paste" at index 7.
      return {{L"emoji"},     kSeparator, {L"undo"},
              {L"redo"},      kSeparator, {L"cut"},
              {L"copy"},      {L"paste"}, {L"pasteAsPlainText"},
              {L"selectAll"}, kSeparator, {L"writingDirection", shell::webview2::kMenuItemSubmenu}};
    case Target::selection:
      return {{L"copy"}, {L"copyLinkToHighlight"}, kSeparator, {L"print"}};
  }
  // Reached only by a value outside the enumeration, which gets an empty menu.
  return {};
}

}  // namespace

// Builds new items on every call, in table order, so the entries removed for one request are back
// for the next.
MenuItems* default_menu(Standin& standin, Target target) {
  std::vector<MenuItem*> items;
  for (const Entry& entry : entries_for(target)) {
    items.push_back(new MenuItem(standin, entry.name, entry.kind));
  }
  return new MenuItems(standin, std::move(items));
}

// An editable field keeps the page kind and differs by its flag, while a selection has a kind of
// its own. A link is described just as the page is, so only the menu's entries tell the two apart.
MenuTarget* describe_target(Standin& standin, Target target) {
  switch (target) {
    case Target::editable:
      return new MenuTarget(standin, shell::webview2::kMenuTargetPage, true, false);
    case Target::selection:
      return new MenuTarget(standin, shell::webview2::kMenuTargetSelectedText, false, true);
    case Target::page:
    case Target::link:
      break;
  }
  return new MenuTarget(standin, shell::webview2::kMenuTargetPage, false, false);
}

// The same words that parse_context_menu in scenario.cpp accepts, so a target reads alike in the
// script and here.
const char* target_name(Target target) {
  switch (target) {
    case Target::page:
      return "page";
    case Target::link:
      return "link";
    case Target::editable:
      return "editable";
    case Target::selection:
      return "selection";
  }
  return "page";
}

}  // namespace webview2_standin
