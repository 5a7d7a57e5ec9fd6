#include "app_fixture.hpp"

#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/application.hpp"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Window tests never need a display, whatever the environment they are started from.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "veskorad";
        static char* argv[] = {name, nullptr};
        app_ = new TApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    TApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void AppTest::ClickLater(QPushButton* button) {
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
}

void AppTest::StartWatchdog(int milliseconds) {
    QTimer::singleShot(milliseconds, [] {
        std::fputs("watchdog: the event loop did not end in time\n", stderr);
        std::fflush(stderr);
        std::_Exit(4);
    });
}
