#pragma once
// Open scene... (Ctrl+O) and Save scene... (Ctrl+Shift+S), in the panel's menu and the view's.

#include <QString>
#include <string>

class QMenu;
class TControl_Panel;

// The two items into the panel's menu, with shortcuts that work in both windows, and into the
// view's menu; the panel's view must exist.
void AddSceneActions(TControl_Panel& panel, QMenu* menu);

// The scene's fields into the panel and its style into the view, remembered, then Start. False
// with a one-line message, and nothing changed, when the file is no valid scene.
bool OpenSceneFrom(TControl_Panel& panel, const QString& path, std::string& error);
// The panel's fields and the view's style as a scene file.
bool SaveSceneTo(const TControl_Panel& panel, const QString& path, std::string& reason);
