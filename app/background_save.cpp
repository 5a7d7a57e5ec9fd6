#include "app/background_save.hpp"

#include <QLocale>
#include <QProgressDialog>

#include "app/work_thread.hpp"

namespace {

constexpr int ShownAfterMilliseconds = 500;
constexpr int TickMilliseconds = 100;

}  // namespace

TBackgroundSave* TBackgroundSave::Start(QWidget* parent, const QString& name, TWork work, TDone done) {
    auto* save = new TBackgroundSave(parent, name, std::move(done));
    const auto run = [save, work = std::move(work)] {
        std::string reason;
        bool written = false;
        try {
            written = work(save->control_, reason);
        } catch (const std::bad_alloc&) {
            reason = "not enough memory";
        }
        // The object lives until this call has run: its destructor joins the thread first.
        QMetaObject::invokeMethod(save, [save, written, reason] { save->Ended(written, reason); }, Qt::QueuedConnection);
    };
    save->thread_ = TryStartThread(run);
    // Without a thread of its own the write runs here, as it always did.
    if (!save->thread_.joinable()) run();
    return save;
}

TBackgroundSave::TBackgroundSave(QWidget* parent, const QString& name, TDone done)
    : QObject(parent), parent_(parent), name_(name), done_(std::move(done)) {
    shown_.setSingleShot(true);
    connect(&shown_, &QTimer::timeout, this, [this] { ShowProgress(); });
    shown_.start(ShownAfterMilliseconds);
    connect(&tick_, &QTimer::timeout, this, [this] { ShowWritten(); });
}

void TBackgroundSave::ShowWritten() {
    if (progress_ && !control_.Cancelled())
        progress_->setLabelText(
            tr("Writing %1\u2026 %2 written").arg(name_, QLocale().formattedDataSize(control_.Written())));
}

// A parent that goes away (the program ends) ends the write first, cancelled.
TBackgroundSave::~TBackgroundSave() {
    control_.Cancel();
    if (thread_.joinable()) thread_.join();
    delete progress_;
}

void TBackgroundSave::Cancel() {
    control_.Cancel();
    if (progress_) progress_->setLabelText(tr("Cancelling\u2026"));
}

void TBackgroundSave::ShowProgress() {
    // Not modal: the windows go on answering, and the progress stays out of their way.
    progress_ = new QProgressDialog(parent_);
    progress_->setWindowTitle(tr("Saving"));
    progress_->setWindowModality(Qt::NonModal);
    progress_->setRange(0, 0);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, [this] { Cancel(); });
    tick_.start(TickMilliseconds);
    ShowWritten();
    progress_->show();
}

void TBackgroundSave::Ended(bool written, const std::string& reason) {
    if (thread_.joinable()) thread_.join();
    shown_.stop();
    tick_.stop();
    if (progress_) progress_->hide();
    const bool cancelled = control_.Cancelled();
    TDone done = std::move(done_);
    deleteLater();
    if (!cancelled && done) done(written, reason);
}
