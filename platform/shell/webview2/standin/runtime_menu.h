#pragma once

// The runtime's default context menu: its entries for each kind of target, the collection the
// program may edit, the target's description and the event arguments that carry them
// (ICoreWebView2_11 add_ContextMenuRequested).

#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scenario.h"
#include "standin.h"

namespace webview2_standin {

// Name and kind are set at construction and have no setter, so an edit of the menu removes whole
// items and never alters one.
class MenuItem final : public Object<shell::webview2::ContextMenuItem> {
 public:
  MenuItem(Standin& standin, std::wstring name, shell::webview2::ContextMenuItemKind kind)
      : Object(standin, "context-menu-item", 0), name_(std::move(name)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
    STANDIN_ON_UI_THREAD("get_Name");
    return copy_out(name_, name);
  }
  HRESULT STDMETHODCALLTYPE get_Kind(shell::webview2::ContextMenuItemKind* kind) override {
    STANDIN_ON_UI_THREAD("get_Kind");
    return hand_out(kind_, kind);
  }
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
  shell::webview2::ContextMenuItemKind kind_;
};

// The vector's order is the menu's order and its positions are the indexes the program uses; after
// construction the list can only shrink.
class MenuItems final : public Object<shell::webview2::ContextMenuItemCollection> {
 public:
  MenuItems(Standin& standin, std::vector<MenuItem*> items)
      : Object(standin, "context-menu-items", 0), items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override;
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            shell::webview2::ContextMenuItem** item) override;
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override;
  // The names of the entries left, in order, as the log shows them.
  nlohmann::json names() const;

 private:
  std::vector<MenuItem*> items_;
};

// The kind and the two flags are independent answers: an editable field reports the page kind
// together with IsEditable.
class MenuTarget final : public Object<shell::webview2::ContextMenuTarget> {
 public:
  MenuTarget(Standin& standin, shell::webview2::ContextMenuTargetKind kind, bool editable, bool selection)
      : Object(standin, "context-menu-target", 0),
        kind_(kind),
        editable_(editable),
        selection_(selection) {}
  HRESULT STDMETHODCALLTYPE get_Kind(shell::webview2::ContextMenuTargetKind* kind) override {
    STANDIN_ON_UI_THREAD("get_Kind");
    return hand_out(kind_, kind);
  }
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* editable) override {
    STANDIN_ON_UI_THREAD("get_IsEditable");
    // COM's BOOL is an integer type, not C++ bool, so the flag is turned into TRUE or FALSE before
    // it is handed out.
    return hand_out(editable_ ? TRUE : FALSE, editable);
  }
  HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* selection) override {
    STANDIN_ON_UI_THREAD("get_HasSelection");
    return hand_out(selection_ ? TRUE : FALSE, selection);
  }

 private:
  shell::webview2::ContextMenuTargetKind kind_;
  bool editable_;
  bool selection_;
};

// Ties one menu to one target. The getters call AddRef on both pointers without a check, so
// neither may be null.
class MenuRequested final : public Object<shell::webview2::ContextMenuRequestedArgs> {
 public:
  MenuRequested(Standin& standin, MenuItems* items, MenuTarget* target)
      : Object(standin, "context-menu-requested-args", 1), items_(items), target_(target) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(shell::webview2::ContextMenuItemCollection** items) override;
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(shell::webview2::ContextMenuTarget** target) override;
  STANDIN_FLAG(put_Handled, handled_)
  bool handled() const { return handled_; }

 private:
  MenuItems* items_;
  MenuTarget* target_;
  // Starts false, so a program that leaves the flag alone counts as not having handled the
  // request.
  bool handled_ = false;
};

// The runtime's menu for a target, and the target's description, as a new request has them.
MenuItems* default_menu(Standin& standin, step::ContextMenu::Target target);
MenuTarget* describe_target(Standin& standin, step::ContextMenu::Target target);
const char* target_name(step::ContextMenu::Target target);

}  // namespace webview2_standin
