// SPDX-License-Identifier: MIT
#pragma once

class DeferredWebView;
class wxCloseEvent;
class wxFrame;

// The main window's close: its page and the page of every window it opened are asked first, one
// after the other so that a single question is on the screen at a time, and the window goes once
// they all agree. When the person stays on a page, nothing more is asked and nothing closes. The
// end of the session waits for no page.
void CloseOnceThePagesAgree(wxCloseEvent& event, wxFrame& window, DeferredWebView& web);
