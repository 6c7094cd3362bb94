#pragma once
// The hourglass cursor for the length of a scope.

namespace gui {

// Shows the hourglass while it lives, unless the cursor already is one, so
// that nested scopes restore the cursor only once, at the outermost end.
class THourglassCursor {
public:
    THourglassCursor();
    ~THourglassCursor();
    THourglassCursor(const THourglassCursor&) = delete;
    THourglassCursor& operator=(const THourglassCursor&) = delete;
    static bool IsHourglass();

private:
    bool Owned;
};

}  // namespace gui
