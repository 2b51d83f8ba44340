/*
 * Two wizard windows, each described as a table that Description() builds afresh on every call and
 * returns by value. Each window's constants give the positions of its named controls in the
 * controls list: picture first, then title, status and the rest in order. The unnamed lines come
 * after the last named control, so they never shift those positions. Adding or reordering entries
 * ahead of them changes which control a constant lands on.
 */
#pragma once
// Two of the wizard's windows as tables, with the numbers of their designs: the download
// window (a picture, a title, a status line, a bar and a Cancel button between lines)
// and the upgrade window (a list and three buttons, Download the main one).
#include "platform/forms/FormDescription.h"

namespace relaydesk::testing {

struct DownloadWindow {
    // Equal to the positions of Image1, Label4, lblApp, ProgressBar1 and cmdCancel in the list
    // below.
    static constexpr forms::ControlId kPicture = 0, kTitle = 1, kStatus = 2, kBar = 3, kCancel = 4;
    static forms::FormDescription Description() {
        using forms::ControlKind;
        // The last field is -1 here, where UpgradeWindow passes kDownload in the same place, so no
        // control of this window is marked as the main one.
        forms::FormDescription form{"frmDownload", "Quillmark Web Installation", 4935, 3510, {}, {}, -1};
        // Entries 0 to 4 must stay in the order of the constants above. Lines have a height of 0,
        // so each one runs flat across its width.
        form.controls = {
            {ControlKind::kPicture, "Image1", "", {}, 120, 120, 480, 480, {}, true},
            {ControlKind::kLabel, "Label4", "Quillmark Download", {9.75, true}, 840, 240, 3975, 375, {}, true},
            {ControlKind::kLabel, "lblApp", "Downloading...", {}, 120, 840, 4695, 375, {}, true},
            {ControlKind::kProgressBar, "ProgressBar1", "", {}, 120, 1320, 4695, 375, {}, true},
            {ControlKind::kButton, "cmdCancel", "Cancel", {}, 3120, 3000, 1695, 375, {}, true},
            {ControlKind::kLine, "Line1_2", "", {}, 120, 720, 4680, 0, forms::kGrayLine, true},
            {ControlKind::kLine, "Line1_1", "", {}, 120, 2640, 4680, 0, forms::kGrayLine, true},
            {ControlKind::kLine, "Line1_0", "", {}, 240, 1440, 6600, 0, forms::kLightGrayLine, true},
        };
        return form;
    }
};

struct UpgradeWindow {
    // Positions 0 to 6 of the list below; kDownload is also handed to the description as its main
    // control.
    static constexpr forms::ControlId kPicture = 0, kTitle = 1, kStatus = 2, kList = 3, kHelp = 4, kClose = 5,
                                      kDownload = 6;
    static forms::FormDescription Description() {
        using forms::ControlKind;
        // Passing kDownload here marks the Download button as the window's main one.
        forms::FormDescription form{"frmUpgrade", "Quillmark Web Installation", 7095, 5115, {}, {}, kDownload};
        // Order matters: the seven named controls first, matching kPicture through kDownload, then
        // the two lines.
        form.controls = {
            {ControlKind::kPicture, "Image1", "", {}, 360, 240, 930, 960, {}, true},
            {ControlKind::kLabel, "Label4", "Quillmark Web Upgrade", {12, true}, 1800, 480, 4935, 615, {}, true},
            {ControlKind::kLabel, "lblStatus", "Getting a list of upgrade files.", {}, 360, 1560, 6375, 495, {}, true},
            {ControlKind::kListBox, "lstUpgrades", "", {}, 360, 2040, 6375, 2010, {}, true},
            {ControlKind::kButton, "cmdHelp", "Help", {}, 360, 4560, 975, 375, {}, true},
            {ControlKind::kButton, "cmdClose", "Close", {}, 2640, 4560, 1935, 375, {}, true},
            {ControlKind::kButton, "cmdDownload", "Download", {}, 4800, 4560, 1935, 375, {}, true},
            {ControlKind::kLine, "Line1_2", "", {}, 120, 1440, 6720, 0, forms::kGrayLine, true},
            {ControlKind::kLine, "Line1_1", "", {}, 120, 4200, 6720, 0, forms::kGrayLine, true},
        };
        return form;
    }
};

}  // namespace relaydesk::testing
