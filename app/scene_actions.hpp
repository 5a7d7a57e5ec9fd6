#pragma once
// Open scene... (Ctrl+O) and Save scene... (Ctrl+Shift+S), in the panel's menu and the view's.

#include <QString>
#include <string>

class QMenu;
class QWidget;
class TDraw3D;
struct TPanelTexts;

// What a scene is read from and shown in: the panel's fields, its skipping of undefined points and
// its view. The panel is the one; the scene items need no more of it.
class TSceneWindows {
public:
    virtual QWidget& Window() = 0;  // the dialogs' parent, and the owner of the items' shortcuts
    virtual TDraw3D& View() const = 0;
    virtual TPanelTexts Texts() const = 0;
    virtual void SetTexts(const TPanelTexts& texts) = 0;
    virtual bool SkipUndefined() const = 0;
    virtual void SetSkipUndefined(bool on) = 0;  // remembered
    virtual void PlotFromFields() = 0;           // Start

protected:
    ~TSceneWindows() = default;
};

// The two items into the panel's menu, with shortcuts that work in both windows, and into the
// view's menu; the panel's view must exist.
void AddSceneActions(TSceneWindows& panel, QMenu* menu);

// The scene's fields into the panel and its style into the view, remembered, then Start. False
// with a one-line message, and nothing changed, when the file is no valid scene.
bool OpenSceneFrom(TSceneWindows& panel, const QString& path, std::string& error);
// The panel's fields and the view's style as a scene file.
bool SaveSceneTo(const TSceneWindows& panel, const QString& path, std::string& reason);
