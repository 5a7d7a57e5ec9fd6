// Scenes in the windows, and the view's save of what it shows when the fields have moved on.

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

#include "app/cli.hpp"
#include "app/field_memory.hpp"
#include "app/scene_actions.hpp"
#include "app_fixture.hpp"
#include "output/scene.hpp"
#include "plot/examples.hpp"

namespace {

// Checks that a scene, meaning the panel's fields plus the view's style, passes unchanged between
// windows, file and command line, and that saved pictures come from the view and not from the
// fields. Most tests plot first and keep a copy of the bitmap, then act through the panel or view
// and compare texts, style and pixels with that copy. Setting a field's text alone leaves the
// picture as it was; PlotFromFields or opening a scene redraws it. The last test reads its SVG,
// PNG and PDF back by independent means and holds each against the same copy.
class SceneWindows : public AppTest {
protected:
    // Each test gets its own folder, removed with the fixture, so fixed file names cannot collide
    // between tests.
    QTemporaryDir dir;
};

TEST_F(SceneWindows, BothMenusOfferOpenAndSaveWithTheirKeys) {
    ASSERT_EQ(View().SharedActions().size(), 2u);
    const QKeySequence keys[] = {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)};
    for (std::size_t i = 0; i < 2; ++i) {
        QAction* action = View().SharedActions()[i];
        EXPECT_EQ(action->shortcut(), keys[i]);
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << "one action serves both windows";
        EXPECT_TRUE(Panel->Menu()->actions().contains(action));
    }
}

TEST_F(SceneWindows, SavedSceneOpensToTheSameFieldsStyleAndPicture) {
    TPanelTexts shell = FindExample("seashell")->Texts;
    shell.EditRovZ += "+k";
    Panel->SetTexts(shell);
    TPictureStyle style;
    style.Hidden = true;
    style.RSteps = 40;
    style.Title = "Shell";
    style.Parameters.K.Value = 1.5;
    style.Parameters.N.Low = -1;
    View().SetStyle(style);
    Panel->PlotFromFields();
    const TBitmap shown = Bitmap();
    std::string reason;
    ASSERT_TRUE(SaveSceneTo(*Panel, dir.filePath("shell.vsk"), reason)) << reason;

    Panel->ResetFields();
    View().SetStyle(TPictureStyle{});
    Panel->PlotFromFields();
    ASSERT_FALSE(SamePixels(Bitmap(), shown));
    ASSERT_TRUE(OpenSceneFrom(*Panel, dir.filePath("shell.vsk"), reason)) << reason;
    EXPECT_EQ(Panel->Texts(), shell);
    EXPECT_EQ(View().Style(), style);
    EXPECT_EQ(RememberedStyle(), style) << "the opened style is remembered";
    EXPECT_TRUE(SamePixels(Bitmap(), shown)) << "Start ran with the scene";
}

// veskorad FILE.vsk: the windows open with the scene's fields and style over the remembered ones.
TEST_F(SceneWindows, SceneOnTheCommandLineOpensTheWindowsWithIt) {
    TPictureStyle remembered;
    remembered.Shade = true;
    RememberStyle(remembered);
    TScene scene{FindExample("catenoid")->Texts, {}};
    scene.Style.Axes = true;
    scene.Style.Parameters.N.Value = 3;
    scene.Style.Parameters.T.High = 7;
    std::string reason;
    ASSERT_TRUE(WriteSceneFile(dir.filePath("c.vsk").toStdString(), scene, reason)) << reason;
    TCommandLine cl;
    ASSERT_TRUE(ParseCommandLine({dir.filePath("c.vsk").toStdString(), "--beta", "50"}, cl, reason)) << reason;
    TPanelTexts expected = scene.Texts;
    expected.EditBeta = "50";
    EXPECT_EQ(FieldsAtStart(cl), expected);
    EXPECT_EQ(StyleAtStart(cl), scene.Style) << "the scene's style, not the remembered one";
    // A parameter set after the scene, over the remembered ones.
    TPictureStyle set;
    set.Parameters.K.Value = -2;
    RememberStyle(set);
    TCommandLine later;
    ASSERT_TRUE(ParseCommandLine({"--set", "t=0.5"}, later, reason)) << reason;
    TPictureStyle started = set;
    started.Parameters.T.Value = 0.5;
    EXPECT_EQ(StyleAtStart(later), started);
}

TEST_F(SceneWindows, BadSceneChangesNothing) {
    Panel->PlotFromFields();
    const TPanelTexts before = Panel->Texts();
    const TBitmap shown = Bitmap();
    QFile file(dir.filePath("bad.vsk"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the repeated key makes this otherwise default scene invalid. If the searched text did
    // not occur, the file would stay valid and the expected refusal would fail.
    file.write(QByteArray::fromStdString(SceneText(TScene{})).replace("d = 15", "d = 15\nd = 16"));
    file.close();
    std::string error;
    EXPECT_FALSE(OpenSceneFrom(*Panel, dir.filePath("bad.vsk"), error));
    EXPECT_NE(error.find("'d' is given twice"), std::string::npos) << error;
    EXPECT_EQ(Panel->Texts(), before);
    EXPECT_EQ(View().Style(), TPictureStyle{});
    EXPECT_TRUE(SamePixels(Bitmap(), shown));
}

// A mesh saved from the view is the shown plot's surface on its closed grid, not the changed fields'.
TEST_F(SceneWindows, SaveWritesTheMeshOfTheSurfaceShown) {
    Panel->PlotFromFields();
    Panel->Edit(&TPanelTexts::EditRovZ)->setText("3*sin(s)");
    std::string reason;
    ASSERT_TRUE(View().SavePictureTo(dir.filePath("shown.stl"), reason)) << reason;
    QFile stl(dir.filePath("shown.stl"));
    ASSERT_TRUE(stl.open(QIODevice::ReadOnly));
    const QByteArray bytes = stl.readAll();
    // The 50 x 50 quads of the default fields, two triangles each, 50 bytes a triangle.
    ASSERT_EQ(bytes.size(), 84 + 50 * 5000);
    float lowest = 0;
    for (qsizetype at = 84; at < bytes.size(); at += 50)
        for (int corner = 0; corner < 3; ++corner) {
            float z = 0;
            std::memcpy(&z, bytes.constData() + at + 12 + 12 * corner + 8, sizeof z);
            lowest = std::min(lowest, z);
        }
    // z = 2 sin(s), lowest near s = 3 pi / 2, where the grid comes within a hundredth of a step.
    EXPECT_NEAR(lowest, -2, 1e-3);
}

// Fields changed after Start: the save writes the picture shown, not the fields' picture.
TEST_F(SceneWindows, SaveWritesThePictureShownWhenTheFieldsHaveMovedOn) {
    for (const bool styled : {false, true}) {
        SCOPED_TRACE(styled ? "hidden lines and axes" : "plain");
        TPictureStyle style;
        style.Hidden = style.Axes = styled;
        View().SetStyle(style);
        Panel->PlotFromFields();
        const TBitmap shown = Bitmap();
        // These edits are not followed by Start, so from here the fields describe a different
        // surface from the one in the view.
        Panel->Edit(&TPanelTexts::EditAlfa)->setText("80");
        Panel->Edit(&TPanelTexts::EditRovZ)->setText("3*sin(s)");
        std::string reason;
        ASSERT_TRUE(View().SavePictureTo(dir.filePath("shown.svg"), reason)) << reason;
        ASSERT_TRUE(View().SavePictureTo(dir.filePath("shown.pdf"), reason)) << reason;
        ASSERT_TRUE(View().SavePictureTo(dir.filePath("shown.png"), reason)) << reason;
        EXPECT_TRUE(SamePixels(Bitmap(), shown)) << "saving draws nothing into the view";
        EXPECT_EQ(QImage(dir.filePath("shown.png")).convertToFormat(QImage::Format_BGR888), ImageOf(shown));

        // Every vertex of the SVG's lines, rounded, is a line pixel of the picture shown.
        QFile svg(dir.filePath("shown.svg"));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(svg.readAll());
        // Only polylines stroked in pure red are captured; other strokes do not enter the counts.
        const QRegularExpression points(QStringLiteral("<polyline stroke=\"#ff0000\"[^>]*points=\"([^\"]*)\""));
        int vertices = 0, onLines = 0;
        for (auto match = points.globalMatch(text); match.hasNext();)
            for (const QString& pair : match.next().captured(1).split(' ')) {
                const QStringList xy = pair.split(',');
                const int x = static_cast<int>(std::nearbyint(xy.value(0).toDouble()));
                const int y = static_cast<int>(std::nearbyint(xy.value(1).toDouble()));
                ++vertices;
                // A row holds three bytes a pixel with blue first, so for x = 10 blue is byte 30
                // and red byte 32. The bounds test must come first, as it keeps Row from being
                // read outside the bitmap.
                onLines += InsideBitmap(shown, {x, y}) && shown.Row(y)[3 * x + 2] == 255 && shown.Row(y)[3 * x] == 0;
            }
        // Guards the ratio below, which 0 of 0 vertices would satisfy.
        EXPECT_GT(vertices, 500);
        // Hidden lines end their visible pieces where the depth test turns, off a drawn pixel now and then.
        EXPECT_GE(onLines, vertices * (styled ? 95 : 100) / 100);

        // The PDF's page, rasterised by poppler, has its red where the picture shown has its red.
        QProcess raster;
        // At 72 dots an inch one PDF point becomes one pixel, which lets the page be compared with
        // the bitmap by the same coordinates.
        raster.start("pdftoppm", {"-r", "72", "-png", "-singlefile", dir.filePath("shown.pdf"), dir.filePath("page")});
        ASSERT_TRUE(raster.waitForFinished(60000));
        const QImage page = QImage(dir.filePath("page.png")).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(page.size(), QSize(shown.Width, shown.Height));
        int red = 0, matched = 0;
        // The outermost pixels are left out so that the 3 x 3 neighbourhood below stays inside the
        // bitmap.
        for (int y = 1; y + 1 < page.height(); ++y)
            for (int x = 1; x + 1 < page.width(); ++x) {
                const QRgb c = page.pixel(x, y);
                // Antialiasing pales the lines, so red is judged by its lead over the other
                // channels: (255, 190, 190) leads by 65 and counts, (255, 200, 200) leads by 55
                // and does not.
                if (qRed(c) - std::max(qGreen(c), qBlue(c)) <= 60) continue;
                ++red;
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const unsigned char* p = shown.Row(y + dy) + 3 * (x + dx);
                        // One clearly red pixel among the nine is enough, which allows the
                        // rasteriser to be a pixel off.
                        near = near || (p[2] > 200 && p[1] < 100);
                    }
                matched += near;
            }
        EXPECT_GT(red, 1000);
        EXPECT_GT(matched, red * 98 / 100);
        // Undoes the two edits; otherwise the second pass would plot them as its starting picture
        // and setting them again would change nothing.
        Panel->ResetFields();
    }
}

}  // namespace
