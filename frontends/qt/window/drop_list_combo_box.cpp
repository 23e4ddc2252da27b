#include "drop_list_combo_box.hpp"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "edit_border.hpp"

namespace dm::qt {
namespace {

// The width of the arrow button, a scroll bar's width as on Win32.
constexpr int arrowButtonWidth = 17;

// The list drops as a list below the box, not as a menu laid over the box
// the way some styles (Fusion among them) open it.
class ListBelowStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for every box; it lives as long as the application, which outlives the
// boxes (a widget does not own the style it is given).
QStyle* listBelowStyle() {
    static QStyle* const style = [] {
        auto* created = new ListBelowStyle;
        created->setParent(QCoreApplication::instance());
        return created;
    }();
    return style;
}

// The dropped list's 1-pixel outline, laid over the frame that the style
// strokes around the list: that one, like any line filled as it stands, is
// 2 device pixels above and left and 1 below and right at 150 %; this one
// is equally wide on its four sides at any scale, black as on Win32.
class ListOutline final : public QWidget {
public:
    explicit ListOutline(QWidget* list) : QWidget(list) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        list->installEventFilter(this);
        fitToList();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            fitToList();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawOutline(painter, rect(), Qt::black);
    }

private:
    // Over the whole list, above the entries.
    void fitToList() {
        setGeometry(parentWidget()->rect());
        raise();
    }
};

}  // namespace

QSize TallerEntryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rheight() += extraHeight_;
    return size;
}

DropListComboBox::DropListComboBox(int dropHeight, int entryExtraHeight, QWidget* parent)
    : QComboBox(parent), dropHeight_(dropHeight) {
    setStyle(listBelowStyle());
    setEditable(false);
    setInsertPolicy(QComboBox::InsertAtBottom);
    setItemDelegate(new TallerEntryDelegate(entryExtraHeight, this));
    new ListOutline(view()->window());
}

void DropListComboBox::showPopup() {
    if (aboutToDropDown) {
        aboutToDropDown();
    }
    QComboBox::showPopup();
    placePopup();
}

// Box and list within the layout's height, the list showing whole entries
// only: its height is the list's frame and margins and a whole number of
// entries, as a Win32 list of integral height is.
int DropListComboBox::listHeightWithin(int limit, int openedHeight) const {
    const int entryHeight = view()->sizeHintForRow(0);
    if (limit <= 0 || count() == 0 || entryHeight <= 0) {
        return openedHeight;
    }
    const int chrome = view()->window()->height() - view()->viewport()->height();
    const int entries = std::clamp((limit - chrome) / entryHeight, 1, count());
    return std::min(openedHeight, chrome + entries * entryHeight);
}

void DropListComboBox::placePopup() {
    QWidget* popup = view()->window();
    if (popup == this || !popup->isVisible()) {
        return;
    }
    QRect geometry = popup->geometry();
    const QPoint boxTop = mapToGlobal(QPoint(0, 0));
    const bool opensAbove = geometry.top() < boxTop.y();
    const int listHeight = listHeightWithin(dropHeight_ - height(), geometry.height());
    geometry.setLeft(boxTop.x());
    geometry.setWidth(width());
    if (opensAbove) {
        geometry.setTop(boxTop.y() - listHeight);
    } else {
        geometry.setTop(boxTop.y() + height());
    }
    geometry.setHeight(listHeight);
    popup->setGeometry(geometry);
    view()->scrollTo(view()->currentIndex());
}

void DropListComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    drawBorder(painter, rect(), EditBorder::sunken3d, colours);
    const int edge = borderWidth(EditBorder::sunken3d);
    const QRect inside = rect().adjusted(edge, edge, -edge, -edge);

    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = QRect(inside.right() - arrowButtonWidth + 1, inside.top(), arrowButtonWidth,
                        inside.height());
    button.state |= view()->isVisible() ? QStyle::State_Sunken : QStyle::State_Raised;
    button.state &= ~QStyle::State_HasFocus;
    // Inside the edge: at a fractional scale the style's anti-aliased button
    // would reach over the edge's inner line.
    painter.save();
    painter.setClipRect(inside);
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter, this);
    QStyleOption arrow = button;
    arrow.rect = button.rect.adjusted(4, 0, -4, 0);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
    painter.restore();

    // The chosen entry; with the focus, in the selection colours, as Win32
    // shows a focused drop-down list.
    const QRect field(inside.left(), inside.top(), button.rect.left() - inside.left(),
                      inside.height());
    const bool focused = hasFocus() && !view()->isVisible();
    if (focused) {
        painter.fillRect(field.adjusted(1, 1, -1, -1), colours.color(QPalette::Highlight));
    }
    painter.setPen(colours.color(focused ? QPalette::HighlightedText : QPalette::Text));
    const QRect textArea = field.adjusted(3, 0, -2, 0);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, textArea.width()));
}

}  // namespace dm::qt
