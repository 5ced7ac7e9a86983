// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <vector>

class DeferredWebView;
class wxCloseEvent;
class wxFrame;

// One page's question before its window closes, given what follows once the page agrees.
using CloseQuestion = std::function<void(std::function<void()> agreed)>;

// Asks one page after the other, each once the one before has agreed, so that a single question
// is on the screen at a time; `allAgreed` runs after the last. When the person stays on a page,
// nothing more is asked and nothing closes.
void AskInTurn(std::vector<CloseQuestion> questions, std::function<void()> allAgreed);

// The main window's close: its page and the page of every window it opened are asked first, and
// the window goes once they all agree. The end of the session waits for no page.
void CloseOnceThePagesAgree(wxCloseEvent& event, wxFrame& window, DeferredWebView& web);
