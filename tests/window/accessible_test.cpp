// SPDX-License-Identifier: MIT
// What a screen reader's requests reach of the controls the window exposes itself: a reader's press
// that fails is shown as any handler's failure, and a withdrawn control reaches nothing any more.
#include "platform/accessible.h"
#include "platform/error_box.h"

#include "tests/support/toolkit.h"

#include <gtest/gtest.h>

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/window.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

using testsupport::PumpUntil;

// The pointer is borrowed from the widget, so callers neither release it nor use it past the
// widget's life without taking a reference.
AtkObject* AccessibleOf(wxWindow& control)
{
    return gtk_widget_get_accessible(control.GetHandle());
}

// A reader presses through the action interface; the press itself comes in a later turn of the loop.
void PressAsReader(wxWindow& control)
{
    // A fatal assertion leaves this helper alone; the calling test runs on, already marked as
    // failed.
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(AccessibleOf(control)), 0));
}

// Lets every source that is due run, idle ones included.
void RunPending()
{
    // The condition cannot become true, so the 200 ms limit is what ends the pumping, and the
    // result carries no news.
    PumpUntil([] { return false; }, 200ms);
}

class AccessibleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures the fixture, so the presenter that was there before is kept here and
        // must be put back before the fixture goes.
        previous_ = platform::SetErrorBoxPresenter([this](const platform::ErrorBoxContent& box) { boxes_.push_back(box); });
        frame_ = new wxFrame(nullptr, wxID_ANY, "Accessible");
        control_ = new wxWindow(frame_, wxID_ANY);
    }

    void TearDown() override
    {
        // Destroying a frame is deferred to a later turn of the loop. The pumping lets that happen
        // while the recording presenter is still in place.
        frame_->Destroy();
        RunPending();
        platform::SetErrorBoxPresenter(previous_);
    }

    platform::ErrorBoxPresenter previous_;
    std::vector<platform::ErrorBoxContent> boxes_;
    wxFrame* frame_ = nullptr;
    // Owned by the frame, which deletes its child windows with itself; the fixture must not delete
    // it.
    wxWindow* control_ = nullptr;
};

TEST_F(AccessibleTest, APressThatFailsIsShownInTheErrorBoxAndTheNextPressStillWorks)
{
    int presses = 0;
    // The counter goes up before the throw, so the first press fails and later ones return
    // normally.
    platform::ExposeButton(*control_, "Открыть список", [&] {
        if (++presses == 1)
            throw std::runtime_error("The list could not be opened");
    });

    PressAsReader(*control_);
    ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); }, 10s)) << "the failure was not shown";
    ASSERT_EQ(boxes_.size(), 1u);
    // The exception's text has no full stop; the one expected here is added on the way to the box.
    EXPECT_EQ(boxes_[0].text, "The list could not be opened.");

    PressAsReader(*control_);
    ASSERT_TRUE(PumpUntil([&] { return presses == 2; }, 10s));
    // Still the one box from the first press: the second press ran its handler and reported
    // nothing.
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(AccessibleTest, AWithdrawnWindowAsksNoneOfItsCallbacksAndRunsNoPressStillQueued)
{
    auto* list = new wxWindow(control_, wxID_ANY);
    auto* button = new wxWindow(control_, wxID_ANY);
    // Counts the calls of the combo box's and the list's callbacks together, so a single
    // comparison at the end covers them.
    int asked = 0;
    int presses = 0;
    platform::ExposeComboBox(*control_, "URL", [&] { ++asked; return true; });
    // The expectations below show what the first two callbacks feed: 3 becomes the number of
    // accessible children, and "row" the name of child 0.
    platform::ExposeList(*list, {[&] { ++asked; return 3; }, [&](int) { ++asked; return std::string("row"); },
        [&] { ++asked; return 0; }, [&](int) { ++asked; }});
    platform::ExposeButton(*button, "Открыть список", [&] { ++presses; });

    // Answered from the callbacks while the window is there.
    AtkStateSet* states = atk_object_ref_state_set(AccessibleOf(*control_));
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_EXPANDED));
    // State sets come with a reference that belongs to the caller, so each one fetched is released
    // after its check.
    g_object_unref(states);
    EXPECT_EQ(atk_object_get_n_accessible_children(AccessibleOf(*list)), 3);
    AtkObject* row = atk_object_ref_accessible_child(AccessibleOf(*list), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(atk_object_get_name(row), "row");
    // The checks so far have raised the count themselves, so the later comparison is with this
    // value and not with zero.
    const int askedBefore = asked;

    // A press the reader made just before the window began to go is still waiting in the loop.
    PressAsReader(*button);
    // The call names the frame, while the exposed windows are its child and two grandchildren, so
    // withdrawal has to reach down the whole tree.
    platform::WithdrawFromReaders(*frame_);

    states = atk_object_ref_state_set(AccessibleOf(*control_));
    EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_EXPANDED));
    g_object_unref(states);
    // The role outlives the withdrawal; what needs a callback, such as the expanded state, falls
    // back to a plain answer.
    EXPECT_EQ(atk_object_get_role(AccessibleOf(*control_)), ATK_ROLE_COMBO_BOX);
    EXPECT_EQ(atk_object_get_n_accessible_children(AccessibleOf(*list)), 0);
    AtkSelection* selection = ATK_SELECTION(AccessibleOf(*list));
    EXPECT_EQ(atk_selection_get_selection_count(selection), 0);
    EXPECT_FALSE(atk_selection_add_selection(selection, 0));
    // A row a reader still holds says it is gone.
    states = atk_object_ref_state_set(row);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
    g_object_unref(states);
    // The name itself does not matter. Asking for it must not reach the row callback, which the
    // count below would reveal.
    atk_object_get_name(row);
    g_object_unref(row);
    // The queued press would run in this pumping. Without it the zero presses checked below would
    // prove nothing.
    RunPending();
    EXPECT_EQ(asked, askedBefore);
    EXPECT_EQ(presses, 0);
}

TEST_F(AccessibleTest, GtkAccessiblesWhoseWidgetIsGoneAnswerThatTheyAreDefunct)
{
    platform::KeepGoneAccessiblesAnswering();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const std::vector<std::pair<const char*, GtkWidget* (*)()>> widgets = {
        {"label", [] { return gtk_label_new("Cannot open file base.ini."); }},
        {"button", [] { return gtk_button_new_with_label("OK"); }},
        {"toggle button", [] { return gtk_toggle_button_new(); }},
        {"check button", [] { return gtk_check_button_new(); }},
        {"radio button", [] { return gtk_radio_button_new(nullptr); }},
        {"link button", [] { return gtk_link_button_new("http://127.0.0.1/"); }},
        {"menu button", [] { return gtk_menu_button_new(); }},
        {"scale button", [] { return gtk_scale_button_new(GTK_ICON_SIZE_MENU, 0, 1, 0.1, nullptr); }},
        {"colour button", [] { return gtk_color_button_new(); }},
        {"entry", [] { return gtk_entry_new(); }},
        {"spin button", [] { return gtk_spin_button_new_with_range(0, 1, 1); }},
        {"window", [] { return gtk_window_new(GTK_WINDOW_TOPLEVEL); }},
        {"message box", [] {
             return gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "x");
         }},
        {"check menu item", [] { return gtk_check_menu_item_new_with_label("x"); }},
        {"expander", [] { return gtk_expander_new("x"); }},
    };
    G_GNUC_END_IGNORE_DEPRECATIONS
    for (const auto& [kind, make] : widgets) {
        SCOPED_TRACE(kind);
        GtkWidget* widget = make();
        // An ordinary new widget has a floating reference, which this call takes over; a toplevel
        // is already held by GTK and gains a second one. Either way a single unref below balances
        // it.
        g_object_ref_sink(widget);
        // The reader's bridge holds an accessible a while beyond its widget's life.
        AtkObject* accessible = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(widget)));
        // Destroying drops the references GTK holds, and the unref after it gives up the test's
        // own, so the accessible is left without its widget.
        gtk_widget_destroy(widget);
        g_object_unref(widget);

        AtkStateSet* states = atk_object_ref_state_set(accessible);
        // Not fatal, so that a null set still lets the accessible be released and the remaining
        // kinds be tried.
        EXPECT_NE(states, nullptr);
        if (states) {
            EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
            g_object_unref(states);
        }
        g_object_unref(accessible);
    }
}

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }

    // A failed toolkit assertion fails the test instead of waiting in a dialog.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
        const wxChar* msg) override
    {
        // Reports the place in the toolkit where the assertion stands, and lets the test go on.
        ADD_FAILURE_AT(wxString(file).utf8_str(), line) << wxString(func) << ": " << wxString(cond) << " "
                                                         << wxString(msg);
    }
};

} // namespace

int main(int argc, char** argv)
{
    return testsupport::RunAllTestsWith(new TestApp, argc, argv);
}
