#include "app/dialogs/extent_list_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>

namespace vantrel::app {

CExtentListBox::CExtentListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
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
    ApplyExtent();
}

void CExtentListBox::GrowExtent(const QString& text) {
    const int width = StringWidth(text);
    if (extent_ < width) {
        extent_ = width;
        ApplyExtent();
    }
}

void CExtentListBox::RecomputeExtent() {
    int widest = 0;
    if (count() > 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (int i = 0; i < count(); ++i) widest = std::max(widest, StringWidth(item(i)->text()));
        QApplication::restoreOverrideCursor();
    }
    extent_ = widest;
    ApplyExtent();
}

void CExtentListBox::ApplyExtent() {
    // The item view recomputes its scroll bars on its own schedule; this keeps them on our extent.
    updateGeometries();
}

void CExtentListBox::updateGeometries() {
    QListWidget::updateGeometries();
    const int visible = viewport()->width();
    horizontalScrollBar()->setPageStep(visible);
    horizontalScrollBar()->setRange(0, std::max(0, extent_ - visible));
}

}  // namespace vantrel::app
