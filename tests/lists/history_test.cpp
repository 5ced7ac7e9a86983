// SPDX-License-Identifier: MIT
#include "lists/error.h"
#include "lists/history.h"

#include <gtest/gtest.h>

namespace {

using lists::History;

// Asserts that `step` fails with the list error for `index`.
template <typename Step>
void ExpectOutOfBounds(Step step, int index)
{
    // Errors of another type are not caught here and fail the test through gtest.
    try {
        step();
        // Reached only when the step returned without throwing. The failure is not fatal, so the
        // calling test goes on.
        ADD_FAILURE() << "no error for index " << index;
    } catch (const lists::Error& error) {
        // what() returns a char pointer, so the text is compared with STREQ; EXPECT_EQ would
        // compare addresses.
        EXPECT_STREQ(error.what(), ("List index out of bounds (" + std::to_string(index) + ")").c_str());
    }
}

TEST(History, StartsEmptyBeforeTheFirstEntry)
{
    History history;
    history.Start();
    EXPECT_EQ(history.Count(), 0);
    // The cursor rests one before index 0, so that the first visit, which moves it by one, lands
    // on the first entry.
    EXPECT_EQ(history.HistoryIndex(), -1);
    EXPECT_FALSE(history.CanStepBack());
    EXPECT_FALSE(history.CanStepForward());
}

TEST(History, StepRulesFollowTheCursor)
{
    struct Case {
        int visits;
        int backSteps;
        int index;
        bool canBack;
        bool canForward;
    };
    // The index is visits - 1 - backSteps. Back is possible above 0 and forward below visits - 1:
    // three visits and one step back give 1, with both ways open.
    const Case cases[] = {
        {1, 0, 0, false, false},
        {2, 0, 1, true, false},
        {2, 1, 0, false, true},
        {3, 1, 1, true, true},
        {3, 2, 0, false, true},
        {4, 0, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("visits " + std::to_string(c.visits) + ", back " + std::to_string(c.backSteps));
        History history;
        for (int i = 0; i < c.visits; ++i)
            history.RecordVisit("page" + std::to_string(i));
        for (int i = 0; i < c.backSteps; ++i)
            history.StepBack();
        EXPECT_EQ(history.HistoryIndex(), c.index);
        EXPECT_EQ(history.CanStepBack(), c.canBack);
        EXPECT_EQ(history.CanStepForward(), c.canForward);
    }
}

TEST(History, StepsReadTheEntryUnderTheMovedCursor)
{
    History history;
    history.RecordVisit("A");
    history.RecordVisit("B");
    EXPECT_EQ(history.StepBack(), "A");
    EXPECT_EQ(history.HistoryIndex(), 0);
    EXPECT_EQ(history.StepForward(), "B");
    EXPECT_EQ(history.HistoryIndex(), 1);
}

TEST(History, VisitAfterSteppingBackLandsAtTheEndWhileTheCursorMovesByOne)
{
    History history;
    history.RecordVisit("A");
    history.RecordVisit("B");
    history.RecordVisit("C");
    history.StepBack();
    // The cursor went from 2 to 1 and now returns to 2, while D is appended at 3. Entries ahead of
    // the cursor are not cut off, so C stays under it and D is one step further.
    history.RecordVisit("D");

    EXPECT_EQ(history.Count(), 4);
    EXPECT_EQ(history.At(3), "D");
    EXPECT_EQ(history.HistoryIndex(), 2);
    EXPECT_EQ(history.At(2), "C");
    // Fatal on failure, because the step below would throw with nothing ahead of the cursor.
    ASSERT_TRUE(history.CanStepForward());
    EXPECT_EQ(history.StepForward(), "D");
}

TEST(History, KeepsRepeatedVisits)
{
    History history;
    history.RecordVisit("A");
    history.RecordVisit("A");
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(history.HistoryIndex(), 1);
}

TEST(History, StepBeforeTheFirstEntryFailsAndTheCursorStaysMoved)
{
    History history;
    history.RecordVisit("A");
    // The cursor moves first and the read fails after, so the error names the new position, and a
    // second step goes on to -2.
    ExpectOutOfBounds([&] { history.StepBack(); }, -1);
    EXPECT_EQ(history.HistoryIndex(), -1);
    ExpectOutOfBounds([&] { history.StepBack(); }, -2);
    EXPECT_EQ(history.HistoryIndex(), -2);
    EXPECT_EQ(history.Count(), 1);

    // Coming back into range takes one step per step taken outside, each still failing until then.
    ExpectOutOfBounds([&] { history.StepForward(); }, -1);
    // This step moves from -1 to 0, where there is an entry to read again.
    EXPECT_EQ(history.StepForward(), "A");
    EXPECT_EQ(history.HistoryIndex(), 0);
}

TEST(History, StepPastTheLastEntryFailsAndTheCursorStaysMoved)
{
    History history;
    history.RecordVisit("A");
    history.RecordVisit("B");
    // The cursor starts at 1 and goes to 2, 3 and back to 2, failing each time, since two entries
    // end at index 1. The next step back reaches 1 and reads B.
    ExpectOutOfBounds([&] { history.StepForward(); }, 2);
    EXPECT_EQ(history.HistoryIndex(), 2);
    ExpectOutOfBounds([&] { history.StepForward(); }, 3);
    ExpectOutOfBounds([&] { history.StepBack(); }, 2);
    EXPECT_EQ(history.StepBack(), "B");
    EXPECT_EQ(history.Count(), 2);
}

TEST(History, ReadingOutsideNamesTheIndexAsked)
{
    History history;
    history.RecordVisit("A");
    // With one entry the count itself is already out of range; the negative index below checks the
    // other end.
    ExpectOutOfBounds([&] { history.At(1); }, 1);
    ExpectOutOfBounds([&] { history.At(-1); }, -1);
}

TEST(History, StartEmptiesTheEntriesButLeavesTheCursor)
{
    History history;
    history.RecordVisit("A");
    history.RecordVisit("B");
    history.Start();
    EXPECT_EQ(history.Count(), 0);
    // The cursor now points past an empty list. The -1 that a new History shows after Start is
    // thus its initial value, not something Start sets.
    EXPECT_EQ(history.HistoryIndex(), 1);
}

} // namespace
