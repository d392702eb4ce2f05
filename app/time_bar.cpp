/*
 * Draws the replay controls and turns clicks, drags and keys into calls on the session, which
 * holds the row, the speed and the play state. The result comes back by signal: RowChanged,
 * PlayingChanged and Loaded lead to Refresh, which copies the session's state into the widgets.
 * The track keeps no copy of the log; it asks the session's model at each paint and maps rows to
 * pixels and back with a matching pair of functions. ShowLoading swaps the track and controls for
 * the progress row and is left to the bar's owner, as no signal is connected to it here.
 */
#include "app/time_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/replay_session.h"

namespace vantrel::app {

namespace {

constexpr int kTrackHeight = 16;
// RowAt and XOf both take this off each side of the track, so a row's mark and a click on it
// agree. It also leaves room for the row marker, which reaches one pixel to either side.
constexpr int kMargin = 4;

}  // namespace

CTimeTrack::CTimeTrack(CReplaySession& session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("replayTrack"));
    setMinimumHeight(kTrackHeight);
    setToolTip(QStringLiteral("The log's runs; click or drag to a row"));
}

QSize CTimeTrack::sizeHint() const { return {200, kTrackHeight}; }

// Turns the position into a share of the usable width and rounds to the nearest row. At width 208
// the span is 200, so with 101 rows x = 104 gives share 0.5 and row 50. Positions beyond the ends
// clamp to the first or last row, so a drag may leave the track. Returns -1 without rows.
int CTimeTrack::RowAt(int x) const {
    const ReplayModel* model = session_.Model();
    if (!model || model->RowCount() == 0) return -1;
    const int span = std::max(1, width() - 2 * kMargin);
    const double share = std::clamp(static_cast<double>(x - kMargin) / span, 0.0, 1.0);
    return std::min(model->RowCount() - 1, static_cast<int>(std::lround(share * (model->RowCount() - 1))));
}

// The reverse of RowAt: at width 208 with 101 rows, row 50 lies at 4 + 50 * 200 / 100 = 104. A
// single row sits at the left margin, since RowCount() - 1 would divide by zero.
int CTimeTrack::XOf(int row) const {
    const ReplayModel* model = session_.Model();
    if (!model || model->RowCount() <= 1) return kMargin;
    const int span = std::max(1, width() - 2 * kMargin);
    return kMargin + static_cast<int>(std::lround(static_cast<double>(row) * span / (model->RowCount() - 1)));
}

// Paints in layers: the run sections, the critical marks over their upper half, and last the
// marker of the current row, so that nothing hides it.
void CTimeTrack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const ReplayModel* model = session_.Model();
    if (!model || model->RowCount() == 0) return;
    const int top = 3;
    const int h = height() - 6;
    // The runs as sections of alternating shade.
    for (int run = 0; run < model->RunCount(); ++run) {
        const int first = model->FirstRowOfRun(run);
        // A run without rows has a negative first row and gets no section.
        if (first < 0) continue;
        int last = first;
        // A run ends just before the next run that has rows; the step at RunCount() stands for the
        // end of the log. With first rows 0, -1 and 40 in a log of 60 rows, run 0 ends at row 39
        // and run 2 at row 59.
        for (int next = run + 1; next <= model->RunCount(); ++next) {
            const int start = next < model->RunCount() ? model->FirstRowOfRun(next) : model->RowCount();
            if (start >= 0) {
                last = start - 1;
                break;
            }
        }
        const int x0 = XOf(first);
        // Keeps a very short run visible: QRect includes both corner points, so a section is at
        // least two pixels wide.
        const int x1 = std::max(x0 + 1, XOf(last));
        painter.fillRect(QRect(QPoint(x0, top), QPoint(x1, top + h - 1)),
                         run % 2 == 0 ? QColor(90, 110, 140) : QColor(120, 140, 170));
    }
    // One mark per pixel column that holds a critical row.
    painter.setPen(QColor(230, 40, 40));
    // Rows come in rising order, so those sharing a column follow one another and comparing with
    // the last column is enough. XOf never returns less than the margin, so -1 matches no column.
    int lastX = -1;
    for (int row = model->NextCriticalRow(-1); row >= 0; row = model->NextCriticalRow(row)) {
        const int x = XOf(row);
        if (x == lastX) continue;
        painter.drawLine(x, top, x, top + h / 2);
        lastX = x;
    }
    // The session's row is -1 until one is shown; the marker then stands at the first row.
    const int x = XOf(std::max(session_.Row(), 0));
    painter.fillRect(QRect(x - 1, 0, 3, height()), palette().highlight());
}

void CTimeTrack::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    session_.SetRow(RowAt(static_cast<int>(event->position().x())));
    event->accept();
}

void CTimeTrack::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no single button, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) return;
    session_.SetRow(RowAt(static_cast<int>(event->position().x())));
    event->accept();
}

CTimeBar::CTimeBar(CReplaySession& session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("replayTimeBar"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, 2, kMargin, 2);
    layout->setSpacing(2);

    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("replayCaption"));
    // The file name comes from anyone's folder: never rich text.
    caption_->setTextFormat(Qt::PlainText);
    layout->addWidget(caption_);
    track_ = new CTimeTrack(session_, this);
    layout->addWidget(track_);

    // Button makes its buttons children of this widget, so it must exist before the first call.
    controls_ = new QWidget(this);
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto add = [row](QWidget* w) { row->addWidget(w); };
    QToolButton* previousCritical = Button("|!<", "replayPreviousCritical", QStringLiteral("Previous critical row (PageUp)"));
    QToolButton* back = Button("<", "replayBack", QStringLiteral("One row back (Left)"));
    play_ = Button("Play", "replayPlay", QStringLiteral("Play or pause (Space)"));
    QToolButton* forward = Button(">", "replayForward", QStringLiteral("One row forward (Right)"));
    QToolButton* nextCritical = Button(">!|", "replayNextCritical", QStringLiteral("Next critical row (PageDown)"));
    for (QToolButton* button : {previousCritical, back, play_, forward, nextCritical}) add(button);
    speed_ = new QComboBox(controls_);
    speed_->setObjectName(QStringLiteral("replaySpeed"));
    speed_->setFocusPolicy(Qt::NoFocus);
    speed_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    speed_->setToolTip(QStringLiteral("Pace of play, as a multiple of the recorded pace"));
    // The factor is stored as item data: the change handler reads it from there, and Refresh finds
    // the entry by it.
    for (int factor : {1, 10, 60}) speed_->addItem(QStringLiteral("%1x").arg(factor), factor);
    add(speed_);
    axis_ = new QComboBox(controls_);
    axis_->setObjectName(QStringLiteral("replayAxis"));
    axis_->setFocusPolicy(Qt::NoFocus);
    // Keeps long axis names from widening the bar.
    axis_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    axis_->setMinimumContentsLength(8);
    axis_->setToolTip(QStringLiteral("The axis whose maximum Max jumps to"));
    add(axis_);
    QToolButton* maximum = Button("Max", "replayMaximum", QStringLiteral("The row of the chosen axis's maximum (M)"));
    add(maximum);
    older_ = Button("Older", "replayOlder", QStringLiteral("Add the older part of the log (its backup file)"));
    add(older_);
    row->addStretch(1);
    QToolButton* live = Button("Live", "replayLive", QStringLiteral("Back to the live diagram (Escape)"));
    add(live);
    layout->addWidget(controls_);

    loading_ = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(loading_);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(loading_);
    progress_->setObjectName(QStringLiteral("replayProgress"));
    // The handler of Progress scales the session's 0..1 by 1000, so 0.25 read shows as 250.
    progress_->setRange(0, 1000);
    loadingRow->addWidget(progress_, 1);
    // Not made with Button, whose parent is hidden while a log is read.
    auto* cancel = new QToolButton(loading_);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("replayCancel"));
    loadingRow->addWidget(cancel);
    layout->addWidget(loading_);
    loading_->hide();

    connect(previousCritical, &QToolButton::clicked, this, [this] { session_.PreviousCritical(); });
    connect(back, &QToolButton::clicked, this, [this] { session_.Step(-1); });
    connect(play_, &QToolButton::clicked, this, [this] { session_.SetPlaying(!session_.IsPlaying()); });
    connect(forward, &QToolButton::clicked, this, [this] { session_.Step(1); });
    connect(nextCritical, &QToolButton::clicked, this, [this] { session_.NextCritical(); });
    // Connected after the entries were added, as adding the first one changes the index and would
    // already call SetSpeed.
    connect(speed_, &QComboBox::currentIndexChanged, this,
            [this](int index) { session_.SetSpeed(speed_->itemData(index).toInt()); });
    connect(maximum, &QToolButton::clicked, this, [this] { session_.JumpToMaximum(axis_->currentText()); });
    connect(older_, &QToolButton::clicked, this, &CTimeBar::OlderPartRequested);
    connect(live, &QToolButton::clicked, this, &CTimeBar::BackToLive);
    connect(cancel, &QToolButton::clicked, this, [this] { session_.Cancel(); });
    connect(&session_, &CReplaySession::Progress, this,
            [this] { progress_->setValue(static_cast<int>(session_.LoadProgress() * 1000)); });
    connect(&session_, &CReplaySession::RowChanged, this, &CTimeBar::Refresh);
    connect(&session_, &CReplaySession::PlayingChanged, this, &CTimeBar::Refresh);
    // RowChanged has already refreshed the caption and the track by now; the axis list is only
    // filled here.
    connect(&session_, &CReplaySession::Loaded, this, [this] {
        FillAxes();
        Refresh();
    });
}

QToolButton* CTimeBar::Button(const char* text, const char* name, const QString& tip) {
    // Small buttons: the bar must fit under the diagram of a gadget-sized window.
    auto* button = new QToolButton(controls_);
    button->setText(QString::fromLatin1(text));
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    // The keys belong to the bar, so a clicked button must not keep the focus.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Keeps the chosen axis across logs when the new one has a label of the same text. Otherwise the
// combo box selects the first entry.
void CTimeBar::FillAxes() {
    const QString chosen = axis_->currentText();
    axis_->clear();
    if (const ReplayModel* model = session_.Model()) {
        for (const std::string& label : model->AxisLabels()) axis_->addItem(QString::fromStdString(label));
    }
    const int again = axis_->findText(chosen);
    if (again >= 0) axis_->setCurrentIndex(again);
}

void CTimeBar::Refresh() {
    caption_->setText(session_.Caption());
    play_->setText(session_.IsPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // OlderPart looks for the backup file at each call, so the button follows the disk as rows
    // change.
    older_->setEnabled(!session_.OlderPart().isEmpty());
    const int index = speed_->findData(session_.Speed());
    if (index >= 0 && index != speed_->currentIndex()) speed_->setCurrentIndex(index);
    track_->update();
}

// Sets the progress to 0 first, so a new read doesn't start with the last one's value.
void CTimeBar::ShowLoading(bool loading) {
    progress_->setValue(0);
    loading_->setVisible(loading);
    controls_->setVisible(!loading);
    track_->setVisible(!loading);
    caption_->setText(loading ? QStringLiteral("Reading the log...") : session_.Caption());
}

// Without a log the keys go to the base class. Past that check Model() is not null, which the End
// key relies on. Unknown keys return before accept(), so the base class decides about them.
void CTimeBar::keyPressEvent(QKeyEvent* event) {
    if (!session_.HasLog()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left: session_.Step(-1); break;
        case Qt::Key_Right: session_.Step(1); break;
        case Qt::Key_Home: session_.SetRow(0); break;
        case Qt::Key_End: session_.SetRow(session_.Model()->RowCount() - 1); break;
        case Qt::Key_Space: session_.SetPlaying(!session_.IsPlaying()); break;
        case Qt::Key_PageUp: session_.PreviousCritical(); break;
        case Qt::Key_PageDown: session_.NextCritical(); break;
        case Qt::Key_M: session_.JumpToMaximum(axis_->currentText()); break;
        case Qt::Key_Escape: emit BackToLive(); break;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace vantrel::app
