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
// the order in which they were added. The list drops below the box (above it
// where the screen has no room below), as wide as the box; box and dropped
// list together are at most `dropHeight` pixels tall, and the list shows
// whole entries only. `aboutToDropDown` runs to completion before the list
// opens, so the entries it puts in are the ones shown. The box is drawn as
// the Win32 one is: the chosen entry black on white inside a sunken 3-D
// edge, with the arrow button at its right.
class DropListComboBox final : public QComboBox {
    Q_OBJECT
public:
    DropListComboBox(int dropHeight, int entryExtraHeight, QWidget* parent);

    std::function<void()> aboutToDropDown;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placePopup();
    int listHeightWithin(int limit, int openedHeight) const;

    int dropHeight_;
};

}  // namespace dm::qt
