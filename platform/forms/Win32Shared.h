#pragma once
// What the Win32 surfaces and the Win32 toolkit share (private to this folder; no
// system header, so the surface's and the toolkit's files stay apart).
namespace relaydesk::forms::win32 {

// The resource number of the product's picture (FormsWin32.rc).
inline constexpr int kProductPictureResource = 101;

// How many surfaces' windows are open (shown and not closed): the toolkit's loop runs
// while there is one.
int OpenWindows();

// Whether the program shows the hourglass: the windows keep it under the mouse.
bool HourglassShown();

}  // namespace relaydesk::forms::win32
