#include "app/dialogs/extent_list_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace vantrel::app {

namespace {

// Gives every line the width the list measures for it. The view then derives its scrollable width
// from these widths itself, in the one layout pass that also decides which scroll bars show; setting
// the range on top of that pass made each layout start another one whenever a bar came or went.
class ExtentDelegate final : public QStyledItemDelegate {
public:
    explicit ExtentDelegate(CExtentListBox* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(list_->StringWidth(index.data(Qt::DisplayRole).toString()));
        return size;
    }

private:
    CExtentListBox* list_;
};

}  // namespace

CExtentListBox::CExtentListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setItemDelegate(new ExtentDelegate(this));
}

int CExtentListBox::StringWidth(const QString& text) const {
    return QFontMetrics(font()).horizontalAdvance(text) + 3;
}

void CExtentListBox::AddString(const QString& text) {
    addItem(text);
    GrowExtent(text);
}

void CExtentListBox::InsertString(int index, const QString& text) {
    insertItem(index, text);
    GrowExtent(text);
}

void CExtentListBox::DeleteString(int index) {
    if (index < 0 || index >= count()) return;
    delete takeItem(index);
    RecomputeExtent();
}

void CExtentListBox::ResetContent() {
    clear();
    extent_ = 0;
}

void CExtentListBox::GrowExtent(const QString& text) {
    const int width = StringWidth(text);
    if (extent_ < width) extent_ = width;
}

void CExtentListBox::RecomputeExtent() {
    int widest = 0;
    if (count() > 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (int i = 0; i < count(); ++i) widest = std::max(widest, StringWidth(item(i)->text()));
        QApplication::restoreOverrideCursor();
    }
    extent_ = widest;
}

}  // namespace vantrel::app
