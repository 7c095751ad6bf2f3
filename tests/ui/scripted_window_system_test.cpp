// The scripted window system's other programs' windows and cursors.
#include "ui/scripted_window_system.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ktp {

// Titles must match whole, without regard to case; a class narrows the search and a null title
// matches by class alone.
TEST(ScriptedWindowSystemTest, FindsTopLevelWindowsByTitleWithoutRegardToCase) {
    ScriptedWindowSystem windows;
    EXPECT_FALSE(windows.FindWindowW(nullptr, u"Velmar MFG Util"));
    const HWND other = windows.AddTopLevelWindow(u"Notes", u"Editor");
    const HWND sibling = windows.AddTopLevelWindow(u"Velmar MFG Util", u"Tool");

    EXPECT_EQ(windows.FindWindowW(nullptr, u"Velmar MFG Util"), sibling);
    EXPECT_EQ(windows.FindWindowW(nullptr, u"VELMAR mfg util"), sibling);
    EXPECT_EQ(windows.FindWindowW(u"tool", u"Velmar MFG Util"), sibling);
    EXPECT_EQ(windows.FindWindowW(u"Editor", nullptr), other);
    EXPECT_FALSE(windows.FindWindowW(u"Editor", u"Velmar MFG Util"));
    EXPECT_FALSE(windows.FindWindowW(nullptr, u"Velmar MFG"));

    EXPECT_EQ(windows.SetForegroundWindow(sibling), TRUE);
    EXPECT_EQ(windows.SetForegroundWindow(HWND{}), FALSE);
    // Every request is recorded, even the null one that returned FALSE.
    EXPECT_EQ(windows.ForegroundRequests(), (std::vector<HWND>{sibling, HWND{}}));
}

TEST(ScriptedWindowSystemTest, StandardCursorsOnly) {
    ScriptedWindowSystem windows;
    // Only the standard IDs load, and the handle they return carries the ID's value.
    EXPECT_EQ(windows.LoadCursorW(IDC_WAIT), HCURSOR{IDC_WAIT});
    EXPECT_EQ(windows.LoadCursorW(IDC_ARROW), HCURSOR{IDC_ARROW});
    EXPECT_FALSE(windows.LoadCursorW(32513));

    // SetCursor returns the cursor it replaces, so the starting cursor is the arrow.
    EXPECT_EQ(windows.SetCursor(windows.LoadCursorW(IDC_WAIT)), HCURSOR{IDC_ARROW});
    EXPECT_EQ(windows.SetCursor(windows.LoadCursorW(IDC_ARROW)), HCURSOR{IDC_WAIT});

    std::ostringstream text;
    // Events()[0] is the first SetCursor, printed as cursor(id); a message box prints its flags
    // and then its quoted text.
    text << windows.Events()[0] << " " << UiEvent::MessageBox(u"Done", MB_ICONINFORMATION);
    EXPECT_EQ(text.str(), "cursor(32514) box(64) \"Done\"");
}

}  // namespace ktp
