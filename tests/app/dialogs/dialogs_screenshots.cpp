// Renders the pictures of docs/images on the offscreen platform: the counters dialog with the counter
// browser open over it, and the profile wizard in front of the live diagram. Not a test; run it as
// `dialogs_screenshots <folder>`.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QThread>

#include "app/dialogs/counter_browser.h"
#include "app/dialogs/counters_dialog.h"
#include "app/dialogs/profile_wizard.h"
#include "diagram/draw.h"
#include "diagram/qt/qpainter_surface.h"
#include "dialog_test_support.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// In pixels; it is both the height of the bar and the y offset of the grabbed contents.
constexpr int kTitleHeight = 24;

// A window as the desktop would frame it: a title bar above the grabbed contents.
QImage Framed(QWidget* window)
{
    const QPixmap contents = window->grab();
    // One extra column on each side and one row below form a thin border. At a pixel ratio of 1,
    // contents of 620 by 440 give an image of 622 by 465.
    QImage framed(contents.width() + 2, contents.height() + kTitleHeight + 1, QImage::Format_ARGB32);
    framed.fill(QColor(0x3c, 0x3f, 0x45));
    QPainter p(&framed);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(10, 0, framed.width() - 20, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
               window->windowTitle());
    p.drawPixmap(1, kTitleHeight, contents);
    return framed;
}

// The translucent rectangle goes down first, shifted by 5 pixels, so that after the window is
// drawn over it just a strip at the right and bottom remains visible.
void Shadowed(QPainter& p, const QPoint& at, const QImage& window)
{
    p.fillRect(QRect(at + QPoint(5, 5), window.size()), QColor(0, 0, 0, 70));
    p.drawImage(at, window);
}

// Lets the collector take a few samples, with the event loop running.
void Collect(int milliseconds)
{
    // Waits at least the given time; the short sleep keeps the loop from using a whole processor
    // core between rounds of events.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

QImage Diagram(Monitor& monitor, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the background is laid before anything is painted.
    image.fill(ToQColor(monitor.GetMonitorSettings().BackColor));
    QPainter painter(&image);
    QPainterSurface surface(painter);
    PaintMonitor(monitor, surface, Rect{0, 0, size.width(), size.height()});
    return image;
}

bool Save(const QImage& image, const QString& path)
{
    if (image.save(path)) return true;
    qWarning("cannot write %s", qPrintable(path));
    return false;
}

}  // namespace

// Exits with 2 when no folder is given, 1 when a picture could not be written and 0 otherwise.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: dialogs_screenshots <folder>");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Declared before the host, so the temporary folder is removed after the host has stopped its
    // collector.
    TestEnvironment environment;
    TestHost host;
    MonitorSettings settings = host.monitor.GetMonitorSettings();
    // The lowest interval the Preferences dialog accepts, to get as many samples as possible out
    // of the short wait below.
    settings.Interval = 1;
    host.monitor.SetMonitorSettings(settings);
    host.StartMonitoring();
    Collect(3500);

    bool ok = true;
    {
        CCountersDlg counters(host, host.prompter);
        counters.resize(620, 440);
        counters.show();
        CounterBrowserDlg browser(host.monitor.GetCounterSource(), host.prompter, {}, nullptr, &counters);
        browser.show();
        auto* objects = browser.findChild<QComboBox*>(QStringLiteral("object"));
        objects->setCurrentIndex(objects->findText(QStringLiteral("Processor")));
        // Lets pending layout and paint events run before the windows are grabbed.
        QApplication::processEvents();
        const QImage back = Framed(&counters);
        const QImage front = Framed(&browser);
        // Places the browser a third across and a fifth down. A back frame of 622 by 465 puts it
        // at (207, 93), so the counters dialog's title stays in view.
        const QPoint at(back.width() / 3, back.height() / 5);
        // The larger extent of the two windows plus 16, which leaves room for the 4 pixel inset
        // and the 5 pixel shadow.
        QImage picture(std::max(back.width(), at.x() + front.width()) + 16,
                       std::max(back.height(), at.y() + front.height()) + 16, QImage::Format_ARGB32);
        picture.fill(QColor(0x5b, 0x6e, 0x80));
        QPainter p(&picture);
        Shadowed(p, QPoint(4, 4), back);
        Shadowed(p, at + QPoint(4, 4), front);
        p.end();
        ok = Save(picture, folder.filePath(QStringLiteral("dialogs-counters.png"))) && ok;
    }
    {
        CProfileWizardDlg wizard(host);
        wizard.show();
        QApplication::processEvents();
        const QImage front = Framed(&wizard);
        // Painted straight into an image instead of grabbed from a widget, so it needs no main
        // window and gets no title bar.
        const QImage diagram = Diagram(host.monitor, QSize(520, 460));
        const QPoint at(300, 200);
        QImage picture(std::max(diagram.width(), at.x() + front.width()) + 16,
                       std::max(diagram.height(), at.y() + front.height()) + 16, QImage::Format_ARGB32);
        picture.fill(QColor(0x5b, 0x6e, 0x80));
        QPainter p(&picture);
        p.drawImage(QPoint(4, 4), diagram);
        Shadowed(p, at, front);
        p.end();
        // Save stands on the left of the && so that this picture is still written after the first
        // one failed.
        ok = Save(picture, folder.filePath(QStringLiteral("dialogs-wizard.png"))) && ok;
    }
    return ok ? 0 : 1;
}
