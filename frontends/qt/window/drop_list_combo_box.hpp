#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>
#include <functional>

namespace dm::qt {

// List entries a fixed number of pixels taller than the style's default.
class TallerEntryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    TallerEntryDelegate(int extraHeight, QObject* parent)
        : QStyledItemDelegate(parent), extraHeight_(extraHeight) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int extraHeight_;
};

// A drop-down list: the user can only pick an entry, never type; entries keep
// the order in which they were added. Box and dropped list together are at
// most `dropHeight` pixels tall. `aboutToDropDown` runs to completion before
// the list opens, so the entries it puts in are the ones shown.
class DropListComboBox final : public QComboBox {
    Q_OBJECT
public:
    DropListComboBox(int dropHeight, int entryExtraHeight, QWidget* parent);

    std::function<void()> aboutToDropDown;

    void showPopup() override;

private:
    void limitPopupHeight();

    int dropHeight_;
};

}  // namespace dm::qt
