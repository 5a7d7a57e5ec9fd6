#include "plot/scene.hpp"

#include "plot/field_text.hpp"

std::string ObjectFaultPlace(const TSceneObject& object, const TObjectFault& fault) {
    const TObjectKindRow& kind = KindRow(object.Kind);
    std::string place = "In the " + std::string(kind.Name) + " '" + object.Name + "'";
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
