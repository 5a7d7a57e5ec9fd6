#pragma once
// The fourteen texts of a plot, as typed into the control panel's fields.

#include <string>

struct TPanelTexts {
    std::string EditX1 = "-8", EditX2 = "8", EditY1 = "-7", EditY2 = "3.7";
    std::string EditR1 = "0", EditR2 = "6.29", EditS1 = "3.15", EditS2 = "6.29";
    std::string EditRovX = "sin(r)*(4+2*cos(s))", EditRovY = "cos(r)*(4+2*cos(s))", EditRovZ = "2*sin(s)";
    std::string EditD = "15", EditAlfa = "30", EditBeta = "35";
};
