// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "address_box.h"
#include "completion_edit.h"
#include "platform/edit_field.h"
#include "shown_part.h"
#include "webview/text.h"

// The field shows at most this many characters of a text and keeps the rest: more than any address
// one reads in a 500-pixel field, and a GTK entry laying out its limit of 65,535 took 130 ms a key.
constexpr std::size_t kFieldCharacters = 4096;

// The edit field. During the input method's turn of a key the field answers with the text as it
// was before the key, and the box's result is shown, and notified, once the turn is over.
class AddressBox::TypingField : public platform::EditField {
public:
    TypingField(wxWindow* parent, std::function<void()> notify)
        : platform::EditField(parent)
        , notify_(std::move(notify))
    {
        // Edits the box does not make itself (paste, cut, Delete) are the user's too. GTK reports
        // the box's own change of a key's turn once more after it: that text is known already.
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (turn_) {
                turn_->textChanged = true;
                return;
            }
            if (GetValue() == known_)
                return;
            TakeFieldText();
            notify_();
        });
    }

    // The text's own bytes: what the box put in, as long as the toolkit has not edited it since.
    const std::string& Bytes() const { return bytes_; }

    completion::EditState State() const
    {
        if (turn_)
            return turn_->state;
        long from = 0;
        long to = 0;
        GetSelection(&from, &to);
        // The field shows a start of the text, so its positions are the text's positions.
        return {bytes_, static_cast<std::size_t>(from), static_cast<std::size_t>(to)};
    }

    // The box's own change of the text, which notifies nothing by itself.
    void ReplaceText(std::string bytes)
    {
        bytes_ = std::move(bytes);
        ChangeValue(ShownPart(bytes_, kFieldCharacters));
        known_ = GetValue();
    }

    // A key's result: text and selection, notified when the edit asks for it; inside the input
    // method's turn it waits for the turn's end.
    void ApplyEdit(completion::EditState state, bool notify)
    {
        if (turn_) {
            turn_->state = std::move(state);
            turn_->edited = true;
            turn_->notify = turn_->notify || notify;
            return;
        }
        ReplaceState(std::move(state));
        if (notify)
            notify_();
    }

protected:
    void InputMethodTurnBegins() override { turn_ = Turn{State()}; }

    void InputMethodTurnEnds() override
    {
        Turn turn = std::move(*std::exchange(turn_, std::nullopt));
        if (turn.edited) {
            ReplaceState(std::move(turn.state));
            if (turn.notify)
                notify_();
        } else if (turn.textChanged) {
            TakeFieldText();
            notify_();
        }
    }

    // A line break in an entry would split it into several at the next load.
    std::string FilterInserted(std::string_view text) override { return completion::WithoutLineBreaks(text); }

private:
    struct Turn {
        completion::EditState state;
        bool edited = false;
        bool notify = false;
        bool textChanged = false;
    };

    void ReplaceState(completion::EditState state)
    {
        ReplaceText(std::move(state.text));
        const auto last = static_cast<std::size_t>(GetLastPosition());
        SetSelection(static_cast<long>(std::min(state.selectionStart, last)),
            static_cast<long>(std::min(state.selectionEnd, last)));
    }

    // An edit the toolkit made (paste, cut, Delete) works on what the field shows.
    void TakeFieldText()
    {
        known_ = GetValue();
        bytes_ = webview::FromWx(known_);
    }

    std::function<void()> notify_;
    std::optional<Turn> turn_;
    wxString known_;
    std::string bytes_;
};
