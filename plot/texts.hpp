#pragma once
// The fourteen texts of a plot, as typed into the control panel's fields, and the one table of
// the fields.

#include <algorithm>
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

// What a field decides: the samples (formulas and limits) or only how they are seen (the
// drawing window and the camera).
enum class TFieldRole { Window, Limit, Formula, Camera };

constexpr bool ChangesSamples(TFieldRole role) { return role == TFieldRole::Limit || role == TFieldRole::Formula; }

struct TPanelField {
    std::string_view Name;  // the command line's option without its dashes, and the settings key
    TTextField Field;
    TFieldRole Role;
    std::string_view Help;  // what the field holds and in which unit: the tooltip and --help
};

// In the order of the form's fields; the formulas come x, y, z.
inline constexpr std::array<TPanelField, 14> PanelFields = {{
    {"x1", &TPanelTexts::EditX1, TFieldRole::Window, "left edge of the drawing window, in plane units"},
    {"x2", &TPanelTexts::EditX2, TFieldRole::Window, "right edge of the drawing window, in plane units"},
    {"y1", &TPanelTexts::EditY1, TFieldRole::Window, "lower edge of the drawing window, in plane units"},
    {"y2", &TPanelTexts::EditY2, TFieldRole::Window, "upper edge of the drawing window, in plane units"},
    {"r1", &TPanelTexts::EditR1, TFieldRole::Limit, "lower limit of the parameter r, a number without a unit"},
    {"r2", &TPanelTexts::EditR2, TFieldRole::Limit, "upper limit of the parameter r, a number without a unit"},
    {"s1", &TPanelTexts::EditS1, TFieldRole::Limit, "lower limit of the parameter s, a number without a unit"},
    {"s2", &TPanelTexts::EditS2, TFieldRole::Limit, "upper limit of the parameter s, a number without a unit"},
    {"x", &TPanelTexts::EditRovX, TFieldRole::Formula, "the formula x(r,s)"},
    {"y", &TPanelTexts::EditRovY, TFieldRole::Formula, "the formula y(r,s)"},
    {"z", &TPanelTexts::EditRovZ, TFieldRole::Formula, "the formula z(r,s)"},
    {"alpha", &TPanelTexts::EditAlfa, TFieldRole::Camera, "horizontal angle of the camera, in degrees"},
    {"beta", &TPanelTexts::EditBeta, TFieldRole::Camera, "vertical angle of the camera, in degrees"},
    {"d", &TPanelTexts::EditD, TFieldRole::Camera, "distance of the centre of projection, in units of x, y and z"},
}};

// The row of a field.
constexpr const TPanelField& PanelFieldOf(TTextField field) {
    return *std::find_if(PanelFields.begin(), PanelFields.end(),
                         [&](const TPanelField& f) { return f.Field == field; });
}

// The three formula fields, x first.
inline constexpr std::array<TTextField, 3> FormulaFields = [] {
    std::array<TTextField, 3> formulas{};
    std::size_t n = 0;
    for (const TPanelField& f : PanelFields)
        if (f.Role == TFieldRole::Formula) formulas[n++] = f.Field;
    return formulas;
}();

// Whether a plot of `a` samples the surface at the same points as a plot of `b`: the fields that
// change the samples read the same.
inline bool SameSamples(const TPanelTexts& a, const TPanelTexts& b) {
    return std::all_of(PanelFields.begin(), PanelFields.end(),
                       [&](const TPanelField& f) { return !ChangesSamples(f.Role) || a.*f.Field == b.*f.Field; });
}
