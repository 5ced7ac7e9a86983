// SPDX-License-Identifier: MIT
#include "page_closing.h"

#include "deferred_web_view.h"
#include "page_window.h"

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// One page's question before its window closes, given what follows once the page agrees.
using CloseQuestion = std::function<void(std::function<void()> agreed)>;

void AskInTurn(std::vector<CloseQuestion> questions, std::function<void()> allAgreed)
{
    if (questions.empty()) {
        allAgreed();
        return;
    }
    const CloseQuestion first = std::move(questions.front());
    questions.erase(questions.begin());
    first([rest = std::move(questions), allAgreed = std::move(allAgreed)]() mutable {
        AskInTurn(std::move(rest), std::move(allAgreed));
    });
}

} // namespace

void CloseOnceThePagesAgree(wxCloseEvent& event, wxFrame& window, DeferredWebView& web)
{
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    // The questions are the engine's; an answer may come after the window went some other way.
    wxWeakRef<wxFrame> main(&window);
    std::vector<CloseQuestion> questions;
    questions.push_back([main, &web](std::function<void()> agreed) {
        if (main)
            web.AskToClose(std::move(agreed));
    });
    for (wxWindow* child : window.GetChildren()) {
        if (auto* page = dynamic_cast<PageWindow*>(child)) {
            wxWeakRef<PageWindow> opened(page);
            // A page window that has gone meanwhile has nothing left to ask.
            questions.push_back([opened](std::function<void()> agreed) {
                if (opened)
                    opened->AskToClose(std::move(agreed));
                else
                    agreed();
            });
        }
    }
    AskInTurn(std::move(questions), [main] {
        if (main)
            main->Destroy();
    });
}
