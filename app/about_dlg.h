#pragma once
// The About box and its hyperlink control.
#include <QDialog>
#include <QLabel>
#include <functional>

class QIcon;
class QUrl;

namespace vantrel::app {

// A text that opens its target through the desktop when clicked: blue and underlined while not
// visited, purple and bold once visited (nothing in the program marks a link visited).
class CStaticLink : public QLabel {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>;
    explicit CStaticLink(const QString& text, QWidget* parent = nullptr);

    // The click: the target (the text itself when none was set) is opened; the main window first
    // leaves the always-on-top band, so the browser can come in front of it.
    void OnClicked();

    const QString& Target() const { return target_; }
    void SetTarget(const QString& target) { target_ = target; }
    bool Visited() const { return visited_; }
    void SetVisited(bool visited);
    // Where the target goes; the desktop's browser unless replaced.
    void SetOpener(Opener opener) { opener_ = std::move(opener); }

    static constexpr QRgb kUnvisitedColor = qRgb(0, 0, 255);
    static constexpr QRgb kVisitedColor = qRgb(128, 0, 128);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyLook();

    QString target_;
    bool visited_ = false;
    Opener opener_;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    CStaticLink* Link() const { return link_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CStaticLink* link_;
};

// The program's icon, drawn: a small windrose.
QIcon AppIcon();

}  // namespace vantrel::app
