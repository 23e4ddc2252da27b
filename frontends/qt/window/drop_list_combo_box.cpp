#include "drop_list_combo_box.hpp"

#include <QAbstractItemView>

namespace dm::qt {

QSize TallerEntryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rheight() += extraHeight_;
    return size;
}

DropListComboBox::DropListComboBox(int dropHeight, int entryExtraHeight, QWidget* parent)
    : QComboBox(parent), dropHeight_(dropHeight) {
    setEditable(false);
    setInsertPolicy(QComboBox::InsertAtBottom);
    setItemDelegate(new TallerEntryDelegate(entryExtraHeight, this));
}

void DropListComboBox::showPopup() {
    if (aboutToDropDown) {
        aboutToDropDown();
    }
    QComboBox::showPopup();
    limitPopupHeight();
}

void DropListComboBox::limitPopupHeight() {
    QWidget* popup = view()->window();
    if (popup == this || !popup->isVisible()) {
        return;
    }
    const int limit = dropHeight_ - height();
    if (limit <= 0 || popup->height() <= limit) {
        return;
    }
    QRect geometry = popup->geometry();
    const bool opensAbove = geometry.top() < mapToGlobal(QPoint(0, 0)).y();
    if (opensAbove) {
        geometry.setTop(geometry.bottom() - limit + 1);
    } else {
        geometry.setHeight(limit);
    }
    popup->setGeometry(geometry);
}

}  // namespace dm::qt
