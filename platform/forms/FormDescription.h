#pragma once
// A window of the wizard described as a table, the way its designer laid it out: the
// window's name, caption and client size, then one row a control (its kind, design
// name, text, font and place in twips, 15 twips a pixel). Every toolkit draws a window
// from such a table; none of the wizard's logic knows which toolkit does.
//
// Texts are ANSI (Windows-1252) byte strings.
#include <cstdint>
#include <string>
#include <vector>

namespace relaydesk::forms {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int Twips(int twips) { return twips / kTwipsPerPixel; }

enum class ControlKind {
    kPicture,      // the product's picture, scaled into the control's rectangle
    kLabel,        // word-wrapping text, left and top aligned
    kButton,
    kListBox,
    kProgressBar,  // Min 0, Max 100, single-precision value; or busy (length unknown)
    kLine,         // a separator line, drawn below every control
};

struct Font {
    double points = 9.75;
    bool bold = false;
};

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

inline constexpr Colour kGrayLine{0x80, 0x80, 0x80};
inline constexpr Colour kLightGrayLine{0xE0, 0xE0, 0xE0};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct ControlDescription {
    ControlKind kind = ControlKind::kLabel;
    // The design name; a control-array element is "Name_Index".
    std::string name;
    std::string text;
    Font font;
    // In twips. A line gives its two ends: (left, top) and (left + width, top + height).
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Colour colour;  // a line's
    bool visible = true;
};

// Where a control lies in the window's client area, in pixels. A line is at least one
// pixel thick.
Rect PixelRect(const ControlDescription& control);

// Controls are numbered by their row in the table.
using ControlId = int;

struct FormDescription {
    std::string name;
    std::string caption = "Quillmark Web Installation";
    int clientWidth = 0;  // twips
    int clientHeight = 0;
    Font font;  // the window's own
    std::vector<ControlDescription> controls;
    // The window's main button: it has the first focus, and Enter presses it while the
    // focus is on no other button. -1: none.
    ControlId defaultButton = -1;
};

// The controls Tab visits (buttons and list boxes), left to right, top to bottom.
std::vector<ControlId> TabOrder(const FormDescription& form);

}  // namespace relaydesk::forms
