// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace lists {

// The addresses opened during this run, walked by a cursor that starts before the first entry.
class History {
public:
    // Empties the history; the cursor is not touched.
    void Start();
    // Appends at the end whatever the cursor points at, then advances the cursor by one.
    void RecordVisit(std::string address);
    // Moves the cursor, then reads the entry under it (throws Error when outside, the cursor stays moved).
    const std::string& StepBack();
    const std::string& StepForward();
    bool CanStepBack() const;
    bool CanStepForward() const;

    // Throws Error("List index out of bounds (<index>)") outside 0 .. Count() - 1.
    const std::string& At(int index) const;
    int Count() const;
    int HistoryIndex() const { return HistoryIndex_; }

private:
    std::vector<std::string> entries_;
    int HistoryIndex_ = -1;
};

} // namespace lists
