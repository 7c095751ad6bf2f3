/*
 * Gives Qt's own Xlib display connection when Qt runs on its xcb platform and exposes the X11
 * native interface; otherwise null.
 */
#include "ui/qt/qt_x11.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>

namespace ktp {

Display* QtX11Display() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* app = qGuiApp;
    if (app == nullptr) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

}  // namespace ktp
