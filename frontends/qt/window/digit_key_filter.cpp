#include "digit_key_filter.hpp"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace dm::qt {
namespace {

bool accepted(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'-'; }

// Whole code points: each half of a surrogate pair on its own is not
// printable, so a character outside the BMP (an emoji, CJK Extension B) would
// pass as a control character if the text were read in UTF-16 units.
bool dropped(char32_t c) { return QChar::isPrint(c) && !accepted(c); }

}  // namespace

bool DigitKeyFilter::rejects(const QString& typed) {
    for (const char32_t c : typed.toUcs4()) {
        if (dropped(c)) {
            return true;
        }
    }
    return false;
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl and Alt combinations are commands, not typed characters.
        const bool command =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && rejects(key->text())) {
            return true;
        }
    } else if (event->type() == QEvent::InputMethod) {
        // Characters composed by an input method are typed characters too.
        auto* input = static_cast<QInputMethodEvent*>(event);
        if (rejects(input->commitString())) {
            QString kept;
            for (const char32_t c : input->commitString().toUcs4()) {
                if (!dropped(c)) {
                    kept.append(QString::fromUcs4(&c, 1));
                }
            }
            input->setCommitString(kept, input->replacementStart(), input->replacementLength());
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace dm::qt
