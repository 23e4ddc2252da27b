#include "digit_key_filter.hpp"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace dm::qt {
namespace {

bool accepted(QChar c) { return (c >= u'0' && c <= u'9') || c == u'-'; }

}  // namespace

bool DigitKeyFilter::rejects(const QString& typed) {
    for (QChar c : typed) {
        if (c.isPrint() && !accepted(c)) return true;
    }
    return false;
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl and Alt combinations are commands, not typed characters.
        const bool command =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && rejects(key->text())) return true;
    } else if (event->type() == QEvent::InputMethod) {
        // Characters composed by an input method are typed characters too.
        auto* input = static_cast<QInputMethodEvent*>(event);
        if (rejects(input->commitString())) {
            QString kept;
            for (QChar c : input->commitString()) {
                if (!c.isPrint() || accepted(c)) kept.append(c);
            }
            input->setCommitString(kept, input->replacementStart(), input->replacementLength());
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace dm::qt
