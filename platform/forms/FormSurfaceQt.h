#pragma once
// Described windows on Qt Widgets (Linux): each window is a QDialog whose object name
// is the window's name, with one widget a control under the control's design name.
#include <QFont>
#include <QPixmap>
#include <QString>

#include "platform/forms/FormSurface.h"

class QWidget;

namespace relaydesk::forms {

// Tahoma in the given size, taken from the font files the system carries for it.
QFont TahomaFont(const Font& font);

// Whether a word-wrapping label `width` pixels wide shows the text in `font` in at most
// `lines` lines.
bool FitsInLines(const QString& text, const QFont& font, int width, int lines);

// The product's picture, `width` by `height` pixels, centred and as large as fits.
QPixmap ProductPicture(int width, int height);

// The dialog that draws a surface made on Qt.
QWidget* QtWindowOf(FormSurface& surface);

}  // namespace relaydesk::forms
