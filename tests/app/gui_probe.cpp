// A probe that GUI tests preload into the real `ktp` (LD_PRELOAD) to see its windows and
// act as the user would. With KTP_GUI_PROBE_DIR set it writes, every 50 ms, a snapshot of
// the visible windows to DIR/windows.txt (one tab-separated line each):
//   dialog  <title>  <width>x<height>
//   control <id>  combo|label|button  <text or current entry, "(none)">  <entries|...>
//   box     error|information|none  <text>
//   cursor  wait|arrow
//   geometry <id>  <x>,<y>,<width>x<height>   (each control, as placed in the dialog)
//   state   <text>                           (the strip's state line, when shown)
//   panel   <text>                           (the strip under the template, when shown)
// and performs the command it finds in DIR/command (then removes the file):
//   click <id> | down <id> (the Down key in that control) | select <id> <entry> | ok |
//   escape | grab <png path>
// Without the variable it does nothing.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr const char* kControlIdProperty = "dialogControlId";

QDialog* TestDialogWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && qobject_cast<QMessageBox*>(dialog) == nullptr &&
            dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

QMessageBox* VisibleMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) return box;
    }
    return nullptr;
}

QString OneLine(QString text) {
    return text.replace('\t', ' ').replace('\n', ' ');
}

QString Snapshot() {
    QString out;
    QTextStream lines(&out);
    if (QDialog* dialog = TestDialogWindow()) {
        lines << "dialog\t" << OneLine(dialog->windowTitle()) << "\t" << dialog->width() << "x"
              << dialog->height() << "\n";
        for (QWidget* widget : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QVariant id = widget->property(kControlIdProperty);
            if (!id.isValid()) continue;
            lines << "control\t" << id.toInt() << "\t";
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                QStringList entries;
                for (int k = 0; k < combo->count(); ++k) entries << combo->itemText(k);
                lines << "combo\t"
                      << (combo->currentIndex() < 0 ? QString("(none)") : combo->currentText())
                      << "\t" << entries.join('|');
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                lines << "label\t" << OneLine(label->text()) << "\t";
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                lines << "button\t" << OneLine(button->text()) << "\t";
            }
            lines << "\n";
            lines << "geometry\t" << id.toInt() << "\t" << widget->x() << "," << widget->y() << ","
                  << widget->width() << "x" << widget->height() << "\n";
        }
        if (auto* state = dialog->findChild<QLabel*>("testState");
            state != nullptr && state->isVisible()) {
            lines << "state\t" << OneLine(state->text()) << "\n";
        }
        if (auto* panel = dialog->findChild<QLabel*>("testPanel");
            panel != nullptr && panel->isVisible()) {
            lines << "panel\t" << OneLine(panel->text()) << "\n";
        }
    }
    if (QMessageBox* box = VisibleMessageBox()) {
        const char* icon = box->icon() == QMessageBox::Critical      ? "error"
                           : box->icon() == QMessageBox::Information ? "information"
                                                                     : "none";
        lines << "box\t" << icon << "\t" << OneLine(box->text()) << "\n";
    }
    const QCursor* cursor = QGuiApplication::overrideCursor();
    lines << "cursor\t"
          << (cursor != nullptr && cursor->shape() == Qt::WaitCursor ? "wait" : "arrow") << "\n";
    return out;
}

void Perform(const QString& command) {
    const QString verb = command.section(' ', 0, 0);
    const QString argument = command.section(' ', 1);
    QDialog* dialog = TestDialogWindow();
    if (verb == "click" && dialog != nullptr) {
        for (QWidget* widget : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (widget->property(kControlIdProperty).toInt() == argument.toInt()) {
                QTest::mouseClick(widget, Qt::LeftButton);
                return;
            }
        }
    } else if (verb == "down" && dialog != nullptr) {
        for (QWidget* widget : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (widget->property(kControlIdProperty).toInt() == argument.toInt()) {
                QTest::keyClick(widget, Qt::Key_Down);
                return;
            }
        }
    } else if (verb == "select" && dialog != nullptr) {
        const int id = argument.section(' ', 0, 0).toInt();
        const QString entry = argument.section(' ', 1);
        for (auto* combo : dialog->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly)) {
            if (combo->property(kControlIdProperty).toInt() != id) continue;
            const int index = combo->findText(entry);
            if (index < 0) return;
            // As the user's choice arrives: the box moves, then tells the dialog.
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
            return;
        }
    } else if (verb == "ok") {
        if (QMessageBox* box = VisibleMessageBox()) {
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    } else if (verb == "escape" && dialog != nullptr) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (verb == "grab" && dialog != nullptr) {
        dialog->grab().save(argument, "PNG");
    }
}

void Tick(const QString& dir) {
    QSaveFile snapshot(dir + "/windows.txt");
    if (snapshot.open(QIODevice::WriteOnly)) {
        snapshot.write(Snapshot().toUtf8());
        snapshot.commit();
    }
    QFile command(dir + "/command");
    if (!command.exists() || !command.open(QIODevice::ReadOnly)) return;
    const QString text = QString::fromUtf8(command.readAll()).trimmed();
    command.close();
    command.remove();
    // A click may run a handler that blocks in message boxes: run it from a timer of its
    // own, so this one keeps ticking in their event loops.
    QTimer::singleShot(0, [text] { Perform(text); });
}

void StartProbe() {
    const QString dir = qEnvironmentVariable("KTP_GUI_PROBE_DIR");
    if (dir.isEmpty()) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [dir] { Tick(dir); });
    timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
