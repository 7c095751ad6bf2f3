/*
 * Picks the desktop font for a dialog template and measures its dialog base units, which the
 * window then uses to map every template rectangle to pixels.
 */
#include "ui/qt/dialog_font.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include "ui/qt/qt_text.h"

namespace ktp {

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QString face = ToQString(dialogTemplate.fontFace);
    const bool handheldFace = face.compare(u"System", Qt::CaseInsensitive) == 0 ||
                              face.startsWith(u"MS Shell Dlg", Qt::CaseInsensitive) ||
                              face.compare(u"MS Sans Serif", Qt::CaseInsensitive) == 0;
    // A handheld face keeps the general font even where it is installed, and so do an empty or an
    // uninstalled face.
    if (!face.isEmpty() && !handheldFace && QFontDatabase::hasFamily(face)) font.setFamily(face);
    if (dialogTemplate.pointSize > 0) font.setPointSize(dialogTemplate.pointSize);
    return font;
}

DialogBaseUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The 52 letters give twice the 26-letter width, which BaseUnitsFromFont halves with rounding
    // up: 520 pixels gives (20 + 1) / 2 = 10.
    return BaseUnitsFromFont(metrics.horizontalAdvance(QStringLiteral(
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                             metrics.height());
}

}  // namespace ktp
