#pragma once
// The fourteen texts of a plot, as typed into the control panel's fields.

#include <array>
#include <string>
#include <string_view>

struct TPanelTexts {
    std::string EditX1 = "-8", EditX2 = "8", EditY1 = "-7", EditY2 = "3.7";
    std::string EditR1 = "0", EditR2 = "6.29", EditS1 = "3.15", EditS2 = "6.29";
    std::string EditRovX = "sin(r)*(4+2*cos(s))", EditRovY = "cos(r)*(4+2*cos(s))", EditRovZ = "2*sin(s)";
    std::string EditD = "15", EditAlfa = "30", EditBeta = "35";

    bool operator==(const TPanelTexts&) const = default;
};

using TTextField = std::string TPanelTexts::*;

// The fields by a short name: the command line's option without its dashes, and the key under
// which the fields are remembered.
struct TFieldName {
    std::string_view Name;
    TTextField Field;
};

inline constexpr std::array<TFieldName, 14> PanelFields = {{
    {"x1", &TPanelTexts::EditX1},     {"x2", &TPanelTexts::EditX2},     {"y1", &TPanelTexts::EditY1},
    {"y2", &TPanelTexts::EditY2},     {"r1", &TPanelTexts::EditR1},     {"r2", &TPanelTexts::EditR2},
    {"s1", &TPanelTexts::EditS1},     {"s2", &TPanelTexts::EditS2},     {"x", &TPanelTexts::EditRovX},
    {"y", &TPanelTexts::EditRovY},    {"z", &TPanelTexts::EditRovZ},    {"alpha", &TPanelTexts::EditAlfa},
    {"beta", &TPanelTexts::EditBeta}, {"d", &TPanelTexts::EditD},
}};
