#pragma once
// Property-sheet pages: a page that one program (a provider) describes and
// another (the property sheet of a device manager) shows as one of its tabs.
// The provider fills a description — the page's template (its caption is the
// tab title), the listener of the page window, what runs when the sheet makes
// the window, and a release callback — and creates the page from it. The sheet
// makes the page window when it shows the page, and destroys the page when the
// sheet closes; destroying runs the release callback exactly once.
//
// Every function here runs on the UI thread.
#include <functional>
#include <string>

#include "platform/ui/window.h"

namespace zyn::ui {

struct PropertySheetPageDescription {
  const DialogTemplate* layout = nullptr;
  WindowListener* listener = nullptr;            // hears the page window's notifications
  void (*on_create)(Window& window, void* argument) = nullptr;  // the page window was made
  void (*release)(void* argument) = nullptr;     // the page is going away
  void* argument = nullptr;
};

class PropertySheetPage;

// Null when the description lacks a template or listener, or no memory is left.
PropertySheetPage* create_property_sheet_page(const PropertySheetPageDescription& description);
// Destroys the page window if it was made and runs the release callback. Null is ignored.
void destroy_property_sheet_page(PropertySheetPage* page);

// The sheet's side: the tab title, and the page window made inside `parent` at
// the template's size (once; later calls return the same window).
std::string property_sheet_page_title(const PropertySheetPage& page);
Window* property_sheet_page_window(PropertySheetPage& page, Parent parent);
// The sheet hears when the page has acted on a command of its controls (its
// "Configure ..." has run, say), so that it can show what may have changed.
void on_property_sheet_page_command(PropertySheetPage& page, std::function<void()> acted);

// What a provider hands each page to: true when the sheet took the page (it
// then destroys it when it closes), false when it refused it (the provider
// destroys it).
using AddPropertySheetPageFn = bool (*)(PropertySheetPage* page, void* argument);

}  // namespace zyn::ui
