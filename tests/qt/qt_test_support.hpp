#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QString>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "qt_main_window.hpp"
#include "qt_text.hpp"
#include "qt_window_operations.hpp"

namespace dm::qt::test {

// One application for the whole test program, on the offscreen platform
// unless the environment names another.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline QString qs(TextView gbk) { return fromGbk(gbk); }

using Event = std::pair<WindowEvent, std::optional<Control>>;

// A dropped list shows each of its entries whole or not at all.
inline bool showsWholeEntriesOnly(const QAbstractItemView& list) {
    const QRect shown = list.viewport()->rect();
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        const QRect entry = list.visualRect(list.model()->index(row, 0));
        if (shown.intersects(entry) && !shown.contains(entry)) {
            return false;
        }
    }
    return true;
}

// The window and its operations with an event recorder in place of the
// logic; `onEvent` may act on an event as a handler would.
class WindowFixture {
public:
    WindowFixture() {
        application();
        window = std::make_unique<QtMainWindow>(
            [this](WindowEvent event, std::optional<Control> control) {
                events.emplace_back(event, control);
                if (onEvent) onEvent(event, control);
            });
        ops.attach(window.get());
    }

    int count(WindowEvent event, std::optional<Control> control) const {
        int n = 0;
        for (const Event& e : events) n += (e.first == event && e.second == control);
        return n;
    }

    std::vector<Event> events;
    std::function<void(WindowEvent, std::optional<Control>)> onEvent;
    std::unique_ptr<QtMainWindow> window;
    QtWindowOperations ops;
};

}  // namespace dm::qt::test

// Colours in failure messages as #rrggbb rather than a byte dump.
inline void PrintTo(const QColor& colour, std::ostream* out) {
    *out << colour.name().toStdString();
}
