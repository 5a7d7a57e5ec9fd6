#include "app_fixture.hpp"

#include <QMetaObject>

#include "app/application.hpp"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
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

int AppTest::NonWhitePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width() * 3; x += 3)
            if (row[x] != 255 || row[x + 1] != 255 || row[x + 2] != 255) ++count;
    }
    return count;
}
