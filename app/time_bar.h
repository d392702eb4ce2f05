#pragma once
// The bar under the diagram while a log is replayed: the caption of the row shown, a track with the
// log's runs as sections and its critical rows marked (click or drag to any row), and the keys:
//   Left/Right one row, Home/End first and last, Space play or pause, PageUp/PageDown the previous
//   and next critical row, M the row of the chosen axis's maximum, Escape back to live.
// While a log is read it shows a progress bar with Cancel instead.
#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QToolButton;

namespace vantrel::app {

class CReplaySession;

class CTimeTrack : public QWidget {
    Q_OBJECT
public:
    CTimeTrack(CReplaySession& session, QWidget* parent);
    QSize sizeHint() const override;
    // The row under an x position of the track.
    int RowAt(int x) const;
    // The x position of a row's mark.
    int XOf(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CReplaySession& session_;
};

class CTimeBar : public QWidget {
    Q_OBJECT
public:
    CTimeBar(CReplaySession& session, QWidget* parent);

    // Brings buttons, lists and texts in line with the session (after a load, a row, play or pause).
    void Refresh();
    // Shows the progress of a read under way, or the controls.
    void ShowLoading(bool loading);

signals:
    void BackToLive();
    void OlderPartRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillAxes();
    QToolButton* Button(const char* text, const char* name, const QString& tip);

    CReplaySession& session_;
    QLabel* caption_;
    CTimeTrack* track_;
    QWidget* controls_;
    QWidget* loading_;
    QProgressBar* progress_;
    QToolButton* play_;
    QToolButton* older_;
    QComboBox* speed_;
    QComboBox* axis_;
};

}  // namespace vantrel::app
