// The floor of a Qt window's start: a modal dialog with one line of text, nothing else.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("hello");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Hello, world"));
    return dialog.exec();
}
