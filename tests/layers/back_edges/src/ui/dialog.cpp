#include "ui/qt/qt_window_system.h"
