#pragma once

#include <QObject>

namespace dm::qt {

// The typing filter of the numeric edit boxes: a typed printable character
// other than "0" to "9" and "-" is dropped without a sound. It works on key
// events only, so control keys (Backspace, Ctrl+V and the like), pasting and
// text set by the program pass untouched, which a QValidator would not allow.
class DigitKeyFilter final : public QObject {
    Q_OBJECT
public:
    explicit DigitKeyFilter(QObject* parent) : QObject(parent) {}

    // True when `typed` would be dropped.
    static bool rejects(const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace dm::qt
