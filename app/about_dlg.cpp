/*
 * Builds the About box with its clickable web address and paints the program's icon. Mouse and
 * keyboard input on the link both end in OnClicked, which first takes a window out of the
 * always-on-top state and then hands the target to opener_. The link's look depends only on
 * visited_ and the application font, and ApplyLook works it out afresh after each change. The
 * dialog sets up its widgets once in the constructor and centres itself whenever it is shown.
 */
#include "app/about_dlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "app/main_frame.h"
#include "platform/product_info.h"

namespace vantrel::app {

namespace {
// The link's text is drawn this much taller than the dialog's text.
constexpr int kLinkExtraPixels = 3;

// Finds the main window by its type among the top-level widgets, so no global pointer has to be
// kept. The result is null while no main window exists, and callers must allow for that.
CMainFrame* ProgramMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* frame = qobject_cast<CMainFrame*>(widget)) return frame;
    }
    return nullptr;
}
}  // namespace

// The text is fixed as plain, so characters such as & or < in an address are shown as they are.
// Tab focus lets the keyboard reach the link, while a mouse click does not move the focus to it.
CStaticLink::CStaticLink(const QString& text, QWidget* parent)
    : QLabel(text, parent), opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setTextFormat(Qt::PlainText);
    ApplyLook();
}

void CStaticLink::SetVisited(bool visited) {
    visited_ = visited;
    ApplyLook();
}

void CStaticLink::ApplyLook() {
    // Starts from the application's font and not from the label's own. Otherwise the text would
    // grow with each SetVisited call: 13 pixels must give 16 every time, not 16, then 19.
    QFont linkFont = QApplication::font(this);
    linkFont.setUnderline(true);
    linkFont.setBold(visited_);
    // pixelSize() is -1 for a font set in points, so such a font is scaled instead: 10 points
    // become 12.5.
    if (linkFont.pixelSize() > 0) {
        linkFont.setPixelSize(linkFont.pixelSize() + kLinkExtraPixels);
    } else {
        linkFont.setPointSizeF(linkFont.pointSizeF() * 1.25);
    }
    setFont(linkFont);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(visited_ ? kVisitedColor : kUnvisitedColor));
    setPalette(p);
}

void CStaticLink::OnClicked() {
    // The text is taken over as the target at the first click. After that Target() returns it, and
    // a later change of the label's text no longer changes what is opened.
    if (target_.isEmpty()) target_ = text();
    QWidget* window = ProgramMainWindow();
    if (auto* frame = qobject_cast<CMainFrame*>(window)) {
        frame->SetOnTop(false);
    } else if (QWidget* active = QApplication::activeWindow();
               active && active->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && active->windowHandle()) {
        // Changed on the live window: re-creating it would close a modal dialog.
        const Qt::WindowFlags flags = active->windowFlags() & ~Qt::WindowStaysOnTopHint;
        // This call only updates the flags the widget remembers; the QWindow call after it is what
        // reaches the shown window. Both are needed to keep the two in step.
        active->overrideWindowFlags(flags);
        active->windowHandle()->setFlags(flags);
    }
    // A link that cannot be opened fails silently.
    if (opener_) (void)opener_(QUrl::fromUserInput(target_));
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the label before letting go cancels the click, as it does on a push button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        OnClicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CStaticLink::keyPressEvent(QKeyEvent* event) {
    // The key stops here. Passed on, Return would reach the dialog and press its default button,
    // closing the box.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnClicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vantrel"));
    auto* group = new QGroupBox(this);
    auto* icon = new QLabel(group);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    auto* text = new QLabel(QStringLiteral("Vantrel\nVersion %1").arg(QString::fromStdString(platform::ProductVersion())),
                            group);
    text->setAlignment(Qt::AlignCenter);
    text->setObjectName(QStringLiteral("productText"));
    // No target is set, so OnClicked opens the label's text, which is the web address itself.
    link_ = new CStaticLink(QString::fromStdString(platform::ProductWebAddress()), group);
    link_->setAlignment(Qt::AlignCenter);
    link_->setObjectName(QStringLiteral("webLink"));

    auto* textColumn = new QVBoxLayout;
    textColumn->addWidget(text);
    textColumn->addWidget(link_);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(icon, 0, Qt::AlignTop);
    groupLayout->addLayout(textColumn, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    // The link also accepts the focus and was created earlier, so without this it could be focused
    // first and Return would open the browser.
    ok->setFocus();
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void CAboutDlg::showEvent(QShowEvent* event) {
    // The base class runs first because it may place the dialog itself; the move below then has
    // the last word.
    QDialog::showEvent(event);
    // Centred on the screen: the main window may not exist yet.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

// Paints one pixmap per size, so small icons get their own line widths and are not shrunk from a
// large one. The drawing is repeated on each call, and QPixmap needs the application object to
// exist.
QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(size / 2.0, size / 2.0);
        const double r = size * 0.46;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 24, 32));
        p.drawEllipse(c, r, r);
        // The pen never gets thinner than one pixel: size 16 would give 0.5 and is raised to 1,
        // while size 128 gives 4.
        p.setPen(QPen(QColor(128, 128, 128), std::max(1.0, size / 32.0)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r * 0.8, r * 0.8);
        // Seven axes, the first pointing up, with a current-value line across them.
        constexpr double kValues[] = {0.7, 0.45, 0.8, 0.35, 0.6, 0.5, 0.75};
        QPainterPath line;
        for (int i = 0; i < 7; ++i) {
            // The y axis points down, so -pi/2 is straight up and growing angles run clockwise,
            // about 51.4 degrees per axis.
            const double a = -M_PI / 2 + i * 2 * M_PI / 7;
            const QPointF tip = c + QPointF(std::cos(a), std::sin(a)) * r * 0.8;
            p.drawLine(c, tip);
            // Each value is a fraction of the axis length. At size 128 the axis is 128 * 0.46 *
            // 0.8, about 47.1 pixels, so the first value, 0.7, lies about 33 pixels above the
            // centre.
            const QPointF v = c + QPointF(std::cos(a), std::sin(a)) * r * 0.8 * kValues[i];
            if (i == 0) line.moveTo(v); else line.lineTo(v);
        }
        line.closeSubpath();
        p.setPen(QPen(QColor(255, 255, 0), std::max(1.0, size / 20.0)));
        p.drawPath(line);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace vantrel::app
