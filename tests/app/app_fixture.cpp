#include "app_fixture.hpp"

#include <QMetaObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/application.hpp"
#include "app/field_memory.hpp"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Window tests never need a display, whatever the environment they are started from,
        // unless a run under a real X server asks for one.
        const QByteArray platform = qgetenv("VESKORAD_TEST_PLATFORM");
        qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
        // A profile of the run's own; the processes of death tests share their parent's.
        if (qEnvironmentVariableIsEmpty("VESKORAD_TEST_PROFILE")) {
            profile_ = std::make_unique<QTemporaryDir>();
            qputenv("VESKORAD_TEST_PROFILE", profile_->path().toUtf8());
        }
        qputenv("XDG_CONFIG_HOME", qgetenv("VESKORAD_TEST_PROFILE"));
        static int argc = 1;
        static char name[] = "veskorad";
        static char* argv[] = {name, nullptr};
        app_ = new TApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    TApplication* app_ = nullptr;
    std::unique_ptr<QTemporaryDir> profile_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void AppTest::ClickLater(QPushButton* button) {
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
}

void AppTest::ClearProfile() {
    // What an earlier test remembered is written first, so that it cannot land after the clear.
    FlushRememberedSettings(std::chrono::seconds(10));
    QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
    settings.clear();
    settings.sync();
}

void AppTest::StartWatchdog(int milliseconds) {
    QTimer::singleShot(milliseconds, [] {
        std::fputs("watchdog: the event loop did not end in time\n", stderr);
        std::fflush(stderr);
        std::_Exit(4);
    });
}
