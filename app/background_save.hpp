#pragma once
// A file written from the windows on a thread of its own, so that a pipe that no program reads, a
// device, a slow network folder or a full disk never holds up the windows. A write that takes
// longer than half a second shows a small window with what it has written and a Cancel, which
// ends the write at once and leaves a file it would have replaced as it was.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "output/file_write.hpp"

class QProgressDialog;
class QWidget;

class TBackgroundSave : public QObject {
    Q_OBJECT

public:
    // Runs on the save's thread with the control to hand to the file's write: true when written,
    // else false with the reason.
    using TWork = std::function<bool(TWriteControl& control, std::string& reason)>;
    // Runs on the GUI thread once the write has ended, unless it was cancelled.
    using TDone = std::function<void(bool written, const std::string& reason)>;

    // Starts the write of `name` (as the window shows it); the save deletes itself once ended.
    static TBackgroundSave* Start(QWidget* parent, const QString& name, TWork work, TDone done);
    ~TBackgroundSave() override;

    void Cancel();
    // The window that shows the progress, once the write has taken half a second.
    QProgressDialog* Progress() const { return progress_; }

private:
    TBackgroundSave(QWidget* parent, const QString& name, TDone done);
    void ShowProgress();
    void ShowWritten();
    void Ended(bool written, const std::string& reason);

    QWidget* parent_;
    QString name_;
    TDone done_;
    TWriteControl control_;
    QTimer shown_, tick_;
    QProgressDialog* progress_ = nullptr;
    std::jthread thread_;
};
