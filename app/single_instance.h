#pragma once
// One running Vantrel per user: a later start hands its profile path (or an empty request, which
// raises the window) to the running one over a local socket instead of opening a second window.
#include <QObject>
#include <QString>

class QLocalServer;

namespace vantrel::app {

// $XDG_RUNTIME_DIR/vantrel.socket, else a per-user name in the temporary folder.
QString DefaultInstanceSocket();

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QString socketPath, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Gives path to the instance listening at socketPath; false when none answers.
    static bool HandOver(const QString& socketPath, const QString& path, int timeoutMs = 3000);

    // Starts listening; a socket left behind by an ended instance is replaced.
    bool Listen();

signals:
    void OpenRequested(const QString& path);

private:
    void OnNewConnection();

    QString socketPath_;
    QLocalServer* server_;
};

}  // namespace vantrel::app
