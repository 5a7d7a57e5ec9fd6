#pragma once
// Scene files (.vsk): the fourteen fields and the picture style as "key = value" lines, to keep
// a surface, send it and open it again.
//
//   # comments and blank lines are skipped
//   veskorad-scene = 3          the format's version, the first key of the file (3 adds box and colorbar,
//                               4 the parameters k, t and n)
//   x1 = -8                     each field by its short name (PanelFields): a formula as typed,
//                               a number as the value Start reads from the field
//   hidden = off                each remembered style option by its name (StyleOptions)
//   k = 1.5                     a parameter's value, and its range and step: k-range = -5:5:0.1
//   object = curve              from version 5, after the picture's keys: a further object's block,
//   name = helix                its name, whether it is drawn, its seven texts (a curve keeps its s
//   visible = on                limits and a graph its x and y formulas, undrawn, for a change of
//   x = 4*cos(r)                kind) and each remembered style option of the Object column; every
//   ...                         key of the block once
//
// A value runs to the end of its line, without the spaces around it. A value that begins or ends
// with a space, begins with a double quote or holds a control character or bytes that are no
// UTF-8 is written in double quotes, with \\, \", \t and \xNN inside. Reading is strict: every
// key once, no other key, every value valid; otherwise nothing is taken. A field's value (from an
// escape too) holds no control character and no byte that is no UTF-8; from version 2 on a numeric
// field holds a number as a whole (IsNumberText) or a formula of no variable ("2*pi"), which is read
// as its value (ConstantFormulaValue), while version 1 keeps the panel's lenient reading.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "plot/style.hpp"
#include "plot/texts.hpp"

class TWriteControl;

// The newest version read; a scene is written in the lowest version that holds it (FirstSceneVersion).
inline constexpr int SceneVersion = 5;
// From this version on a scene holds further objects.
inline constexpr int ObjectsSceneVersion = 5;
inline constexpr std::string_view SceneSuffix = ".vsk";
inline constexpr std::size_t MaxSceneBytes = 1 << 20;
inline constexpr int MinPictureSide = 16, MaxPictureSide = 16384;

struct TScene {
    TPanelTexts Texts;
    TPictureStyle Style;
    int Width = 600, Height = 400;  // the picture's size in pixels (from version 2)
    bool SkipUndefined = false;     // undefined points left out (from version 2)
    bool operator==(const TScene&) const = default;
};

// The version SceneText writes: 4 for a scene without further objects, which programs before the
// objects still read, and ObjectsSceneVersion for one with them.
int FirstSceneVersion(const TScene& scene);
std::string SceneText(const TScene& scene);
// The scene the text holds; false with a message in one line (naming the line where there is
// one) and `scene` unchanged when the text is not a valid scene.
bool ReadSceneText(std::string_view text, TScene& scene, std::string& error);

// A numeric field's text as a scene (and a command) stores it: the text when it is a number as a
// whole (IsNumberText), else the shortest text of the value that Start reads from it ("30 s" as
// "30", "abc" as "0"), and "1e9999" for a text whose reading overflows, which Start reports alike.
std::string StoredNumberText(const std::string& text);

// The same for files: a directory, a device, a file larger than MaxSceneBytes or one with binary
// bytes is refused; a formula or title with a control character or bytes that are no UTF-8 is
// not written, as it would not be read. Written through WriteFileBytes, so a failed write keeps the previous file.
bool ReadSceneFile(const std::string& path, TScene& scene, std::string& error);
bool WriteSceneFile(const std::string& path, const TScene& scene, std::string& reason,
                    TWriteControl* control = nullptr);
// Whether the name ends in .vsk, in any case.
bool IsSceneName(std::string_view path);
