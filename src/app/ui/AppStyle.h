#pragma once
#include <QString>

class QApplication;

// The look of the program: one light blue-grey scheme, the Fusion style and the Chinese font.
namespace AppStyle {
inline const QString kFontFamily = QStringLiteral("WenQuanYi Micro Hei");

// Style, palette and font for the whole application.
void apply(QApplication& app);
// Style sheets of the main window's own parts and of the login window. Every rule names one
// of their controls, so the work screens shown inside the main window keep their own look.
QString mainStyleSheet();
QString loginStyleSheet();
} // namespace AppStyle
