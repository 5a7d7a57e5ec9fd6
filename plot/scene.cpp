/*
 * Words messages about a picture's further objects and finds names and line colours for new ones.
 * AddedObject takes a free name from UniqueObjectName, builds the object from its kind's defaults
 * and then settles its line colour. Nothing is kept between calls: what is free is worked out from
 * the list passed in, so that list must be current.
 */
#include "plot/scene.hpp"

#include <algorithm>

#include "formula/plain_text.hpp"
#include "plot/field_text.hpp"

std::string ObjectFaultPlace(const TSceneObject& object, const TObjectFault& fault) {
    const TObjectKindRow& kind = KindRow(object.Kind);
    std::string place = "In the " + std::string(kind.Name) + " '" + object.Name + "'";
    // A Formula of -1 names no formula and adds nothing; a graph's x and y have empty names in its
    // row, so they add nothing either.
    if (fault.Formula >= 0 && fault.Formula < 3 && !kind.Formulas[static_cast<std::size_t>(fault.Formula)].empty())
        place += ", " + std::string(kind.Formulas[static_cast<std::size_t>(fault.Formula)]);
    if (fault.AtSample) {
        switch (object.Kind) {
        case TObjectKind::Surface:
            place += " at r = " + ShortestFieldText(fault.R) + ", s = " + ShortestFieldText(fault.S);
            break;
        case TObjectKind::Curve:
            place += " at r = " + ShortestFieldText(fault.R);
            break;
        case TObjectKind::Graph:
            place += " at x = " + ShortestFieldText(fault.R) + ", y = " + ShortestFieldText(fault.S);
            break;
        }
    }
    return place;
}

const TObjectText* FindObjectText(std::string_view name) {
    for (const TObjectText& text : ObjectTexts)
        if (text.Name == name) return &text;
    return nullptr;
}

bool KindReads(TObjectKind kind, const TObjectText& text) {
    switch (kind) {
    case TObjectKind::Surface: return true;
    case TObjectKind::Curve: return text.Text != &TSceneObject::S1 && text.Text != &TSceneObject::S2;
    case TObjectKind::Graph: return text.Text != &TSceneObject::X && text.Text != &TSceneObject::Y;
    }
    return false;
}

bool CheckObjectName(std::string_view name, const std::vector<TSceneObject>& others, std::string& why) {
    if (name.empty() || name.size() > MaxObjectName || !IsPrintableText(name)) {
        why = "needs a name of 1 to " + std::to_string(MaxObjectName) +
              " bytes of printable UTF-8 text, without control characters, not '" + std::string(name) + "'";
        return false;
    }
    for (const TSceneObject& other : others)
        if (EqualNoCase(name, other.Name)) {
            why = "needs a name that no other object has (case aside), not '" + std::string(name) + "' of the " +
                  std::string(KindRow(other.Kind).Name) + " '" + other.Name + "'";
            return false;
        }
    return true;
}

std::string UniqueObjectName(TObjectKind kind, const std::vector<TSceneObject>& objects) {
    // The panel's surface counts as the first, so further surfaces begin at 2. The search ends
    // because a finite list cannot take every number.
    for (int n = kind == TObjectKind::Surface ? 2 : 1;; ++n) {
        const std::string name = std::string(KindRow(kind).Name) + " " + std::to_string(n);
        if (std::none_of(objects.begin(), objects.end(), [&](const TSceneObject& o) { return EqualNoCase(o.Name, name); }))
            return name;
    }
}

TRgb ObjectLineColour(const std::vector<TSceneObject>& objects, std::size_t object) {
    const std::optional<TRgb>& chosen = objects[object].Style.LineColour;
    // The six colours go round by place: object 6 gets 6 % 6 = 0, the first again.
    return chosen ? *chosen : ObjectLineColours[object % ObjectLineColours.size()];
}

TSceneObject AddedObject(TObjectKind kind, const std::vector<TSceneObject>& objects) {
    TSceneObject object = NewObject(kind, UniqueObjectName(kind, objects));
    // Compares the colours as drawn, so one that an object has only by its place counts as taken
    // too.
    const auto unused = std::find_if(ObjectLineColours.begin(), ObjectLineColours.end(), [&](const TRgb& colour) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (ObjectLineColour(objects, i) == colour) return false;
        return true;
    });
    // Stored as a chosen colour, it stays the same when the object's place in the list changes.
    // With seven objects and none free, 7 % 6 = 1 picks the second.
    object.Style.LineColour =
        unused != ObjectLineColours.end() ? *unused : ObjectLineColours[objects.size() % ObjectLineColours.size()];
    return object;
}
