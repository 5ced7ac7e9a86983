// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

class wxMenu;
class wxMenuItem;

namespace platform {

// Shows or hides a menu of the menu bar; its items keep their shortcuts.
void SetTopMenuVisible(wxMenu& menu, bool visible);
bool TopMenuVisible(const wxMenu& menu);

// A menu item's caption shown as the text it is: "&" makes no accelerator, "-" no separator, and
// an empty caption is allowed.
void SetMenuCaption(wxMenuItem& item, std::string_view text);
std::string MenuCaption(const wxMenuItem& item);

} // namespace platform
