/*
 * Converts a control's twip geometry into pixel rectangles and picks the controls that Tab visits,
 * ordered by their pixel position.
 */
#include "platform/forms/FormDescription.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace relaydesk::forms {

// Twips() divides with truncation, so 1000 twips becomes 66 pixels. A line's width or height may
// be negative because it gives two ends. With left 3000 and width -1500, the other end is at 1500,
// so the rectangle starts at pixel 100 and is 100 pixels wide. A zero height still gives one
// pixel.
Rect PixelRect(const ControlDescription& control) {
    if (control.kind != ControlKind::kLine) {
        return {Twips(control.left), Twips(control.top), Twips(control.width), Twips(control.height)};
    }
    const int x2 = control.left + control.width;
    const int y2 = control.top + control.height;
    return {Twips(std::min(control.left, x2)), Twips(std::min(control.top, y2)),
            std::max(1, Twips(std::abs(control.width))), std::max(1, Twips(std::abs(control.height)))};
}

// Only buttons and list boxes are tab stops.
std::vector<ControlId> TabOrder(const FormDescription& form) {
    std::vector<ControlId> stops;
    for (ControlId id = 0; id < static_cast<ControlId>(form.controls.size()); ++id) {
        const ControlKind kind = form.controls[id].kind;
        if (kind == ControlKind::kButton || kind == ControlKind::kListBox) stops.push_back(id);
    }
    // The sort compares (top, left) in pixels. stable_sort keeps table order for controls that
    // land on the same pixel corner.
    std::stable_sort(stops.begin(), stops.end(), [&form](ControlId a, ControlId b) {
        const Rect ra = PixelRect(form.controls[a]);
        const Rect rb = PixelRect(form.controls[b]);
        return std::pair(ra.top, ra.left) < std::pair(rb.top, rb.left);
    });
    return stops;
}

}  // namespace relaydesk::forms
