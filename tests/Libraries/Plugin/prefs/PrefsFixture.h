// A registry root in a temporary folder and a few preference definitions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include "tests/Libraries/Plugin/support/PrivateRegistryTest.h"

// The tests address entries by position and count them by page, so adding, moving or removing one
// changes expected numbers: entry 4 must stay "Frequency Upper Limit", and page 0 must keep five
// entries. "No Value" is the case of a definition without a default. The inline keyword lets
// several test files include this header and share one variable.
inline const char* kDefinitions = R"({
  "Snap Prime Limit": {"value": 5, "page": 0, "datatype": 0, "values": [2, 1230], "controltype": "textvalue",
                       "dragscale": 0.1, "tooltip": "Set the prime limit for when using the snap to ratio right-click menu option."},
  "Snap Max Error": {"value": {"num": 1.029302236643492, "den": 1}, "page": 0, "datatype": 3, "controltype": "tuning",
                     "inc": 0.1, "incfine": 0.001, "precision": 2},
  "Snap Max Tenney Height": {"value": 0, "page": 0, "datatype": 1, "values": [0, 100], "controltype": "textvalue", "precision": 2},
  "Plain Real": {"value": 0.5, "page": 0, "datatype": 1, "values": [0.25, 2.5], "unit": "Hz"},
  "Frequency Upper Limit": {"value": "OFF", "page": 0, "datatype": 2,
                            "values": ["OFF", "Host Nyquist", "22.05kHz", "24kHz", "44.1kHz", "48kHz", "88.2kHz", "96kHz"],
                            "controltype": "menu"},
  "Comma Ratio": {"value": {"num": 81, "den": 80}, "page": 1, "datatype": 3, "controltype": "dynamicmenu", "precision": 3},
  "Octave Labelling Start": {"value": "-2", "page": 1, "datatype": 2, "values": ["-2", "-1", "0"], "controltype": "selector"},
  "Mouseover Help": {"value": "On", "page": 1, "datatype": 2, "values": ["Off", "On"], "controltype": "onofftextbutton"},
  "Hide Mouse": {"value": "Off", "page": 3, "datatype": 2, "values": ["Off", "On"], "controltype": "onofftextbutton"},
  "No Value": {"page": 4, "datatype": 0}
})";

// Adds the common key to the registry fixture; tests derive from it through TEST_F, which builds a
// fresh object for each.
class PrefsTest : public PrivateRegistryTest {
protected:
    // The singleton test appends a suffix to this path to get a second key.
    const std::string key = "Software\\QuexSound\\Sorvane Test";
};
