#pragma once
// A list whose horizontal scroll range follows the widest of its strings, so that long counter paths
// can be scrolled into view exactly to their end.
#include <QListWidget>

namespace vantrel::app {

class CExtentListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CExtentListBox(QWidget* parent = nullptr);

    void AddString(const QString& text);
    void InsertString(int index, const QString& text);
    void DeleteString(int index);
    void ResetContent();

    // The widest string's width in pixels: the scrollable width of the list's contents.
    int HorizontalExtent() const { return extent_; }
    // The pixel width one string needs in this list's font.
    int StringWidth(const QString& text) const;

private:
    void GrowExtent(const QString& text);
    void RecomputeExtent();

    int extent_ = 0;
};

}  // namespace vantrel::app
