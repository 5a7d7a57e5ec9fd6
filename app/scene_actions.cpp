/*
 * Adds the actions that open and save a scene to a menu, and moves a scene between the windows and
 * its file. Opening reads the whole file before it changes a window, then plots. Saving from the
 * menu takes a copy of the scene and hands it to a background write, while SaveSceneTo writes
 * directly. The menu handlers show failures in a box; OpenSceneFrom and SaveSceneTo return the
 * reason as text.
 */
#include "app/scene_actions.hpp"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

#include "app/background_save.hpp"
#include "app/field_memory.hpp"
#include "app/view_controls.hpp"
#include "app/view_window.hpp"
#include "output/picture_file.hpp"
#include "output/scene.hpp"

namespace {

const QString Filter = QStringLiteral("Veskorad scene (*.vsk)");

// Qt's own encoding for file names, so that the file functions get the bytes the system expects.
std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The scene that the windows show: the fields, the style, the picture's size and the skipping.
TScene SceneOf(const TSceneWindows& panel) {
    const QSize size = panel.View().PictureSize();
    // The values go by position: width and height are both int, so swapping them would still
    // compile.
    return {panel.Texts(), panel.View().Style(), size.width(), size.height(), panel.SkipUndefined()};
}

void AskToOpen(TSceneWindows& panel) {
    const QString path = QFileDialog::getOpenFileName(&panel.Window(), QStringLiteral("Open scene"), QDir::currentPath(), Filter);
    // An empty path means that the dialog was cancelled.
    if (path.isEmpty()) return;
    std::string error;
    if (!OpenSceneFrom(panel, path, error))
        QMessageBox::warning(&panel.Window(), QStringLiteral("Open scene"),
                             QStringLiteral("The scene %1 was not opened: %2.")
                                 .arg(QDir::toNativeSeparators(path), QString::fromStdString(error)));
}

void AskToSave(TSceneWindows& panel) {
    const QString start = QDir::current().filePath(QStringLiteral("surface.vsk"));
    QString path = QFileDialog::getSaveFileName(&panel.Window(), QStringLiteral("Save scene"), start, Filter);
    if (path.isEmpty()) return;
    // A name without a suffix takes .vsk; another suffix is refused, never doubled.
    if (!IsSceneName(Bytes(path))) {
        // So "a.vsk" is kept, "a" becomes "a.vsk" and "a.png" is refused. Only the file name is
        // passed, so a dot in a directory's name is no suffix.
        if (!SuffixOf(QFileInfo(path).fileName().toStdString()).empty()) {
            QMessageBox::warning(&panel.Window(), QStringLiteral("Save scene"),
                                 QStringLiteral("The scene was not saved: the name %1 must end in .vsk.")
                                     .arg(QDir::toNativeSeparators(path)));
            return;
        }
        path += QStringLiteral(".vsk");
    }
    // Written on a thread of its own, from the scene as it reads now.
    const TScene scene = SceneOf(panel);
    // The writing call owns its copies of the name and the scene and touches no window. The
    // closing call holds `panel` by reference, so the panel must outlive the save.
    TBackgroundSave::Start(
        &panel.Window(), QFileInfo(path).fileName(),
        [name = Bytes(path), scene](TWriteControl& control, std::string& reason) {
            return WriteSceneFile(name, scene, reason, &control);
        },
        [&panel, path](bool written, const std::string& reason) {
            if (!written)
                QMessageBox::warning(&panel.Window(), QStringLiteral("Save scene"),
                                     QStringLiteral("The scene could not be saved as %1: %2.")
                                         .arg(QDir::toNativeSeparators(path), QString::fromStdString(reason)));
        });
}

}  // namespace

void AddSceneActions(TSceneWindows& panel, QMenu* menu) {
    // Before the menu's first separator, with Start, the examples and the fields.
    QAction* before = nullptr;
    // Without a separator `before` stays null, and insertAction then appends to the menu.
    for (QAction* action : menu->actions())
        if (action->isSeparator()) {
            before = action;
            break;
        }
    const auto add = [&](std::string_view name, void (*handler)(TSceneWindows&)) {
        // The result is dereferenced unchecked, so each name passed to `add` must be one that
        // FindViewAction knows.
        const TViewAction& row = *FindViewAction(name);
        auto* action = new QAction(QString::fromUtf8(row.Menu.data(), static_cast<qsizetype>(row.Menu.size())), menu);
        action->setObjectName(QString::fromUtf8(row.Name.data(), static_cast<qsizetype>(row.Name.size())));
        // Inserting before the same separator each time keeps the order of the calls: open, then
        // save.
        menu->insertAction(before, action);
        action->setShortcuts(KeysOf(row));
        // One action for both windows: two with the same key would make it ambiguous.
        action->setShortcutContext(Qt::ApplicationShortcut);
        // Qt may leave shortcuts out of context menus, depending on the platform.
        action->setShortcutVisibleInContextMenu(true);
        // `handler` is captured by value because the connection outlives this call. The window as
        // context ends the connection when it is destroyed.
        QObject::connect(action, &QAction::triggered, &panel.Window(), [&panel, handler] { handler(panel); });
        panel.Window().addAction(action);
        panel.View().AddSharedAction(action);
    };
    add("open-scene", AskToOpen);
    add("save-scene", AskToSave);
}

bool OpenSceneFrom(TSceneWindows& panel, const QString& path, std::string& error) {
    TScene scene;
    // A failed read returns here, with the fields, style and size in the windows unchanged.
    if (!ReadSceneFile(Bytes(path), scene, error)) return false;
    panel.SetTexts(scene.Texts);
    panel.SetSkipUndefined(scene.SkipUndefined);
    panel.View().SetPictureSize(scene.Width, scene.Height);
    panel.View().SetStyle(scene.Style);
    RememberStyle(scene.Style);
    // Comes after all the setters, so that the plot starts from the whole new scene and not a
    // mixture with the old one.
    panel.PlotFromFields();
    return true;
}

bool SaveSceneTo(const TSceneWindows& panel, const QString& path, std::string& reason) {
    // Writes on the calling thread and returns only when the write has ended, unlike AskToSave.
    return WriteSceneFile(Bytes(path), SceneOf(panel), reason);
}
