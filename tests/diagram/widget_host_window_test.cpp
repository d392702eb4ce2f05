// The collector thread's repaint requests reach a widget on the GUI thread, or nothing once it is gone.
#include "diagram/qt/widget_host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QThread>
#include <QWidget>
#include <memory>
#include <thread>

#include "tests/support/qt_application.h"

namespace vantrel {
namespace {

// Counts its paints; the collector's requests must arrive as paints on the GUI thread.
class PaintCounter : public QWidget {
public:
    int paints = 0;
    Qt::HANDLE paintThread = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        paintThread = QThread::currentThreadId();
    }
};

TEST(WidgetHostWindowTest, RequestFromAnotherThreadRepaintsOnTheGuiThread) {
    test_support::OffscreenApplication();
    PaintCounter widget;
    widget.resize(50, 50);
    widget.show();
    QApplication::processEvents();
    const int before = widget.paints;
    auto host = std::make_shared<WidgetHostWindow>(&widget);
    std::thread collector([host] { host->RequestRepaint(); });
    collector.join();
    for (int i = 0; i < 20 && widget.paints == before; ++i) QApplication::processEvents();
    EXPECT_GT(widget.paints, before);
    EXPECT_EQ(widget.paintThread, QThread::currentThreadId());
}

TEST(WidgetHostWindowTest, RequestAfterTheWindowIsGoneDoesNothing) {
    test_support::OffscreenApplication();
    auto* widget = new PaintCounter;
    auto host = std::make_shared<WidgetHostWindow>(widget);
    delete widget;
    std::thread collector([host] { host->RequestRepaint(); });
    collector.join();
    // A request that reached the dead widget would be a use after free here (the sanitizers see it).
    QApplication::processEvents();
}

}  // namespace
}  // namespace vantrel
