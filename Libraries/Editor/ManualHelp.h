// "Read manual...": the bundle's manual handed to an opener, or an alert that
// says why it cannot be shown and where the manual is or belongs.
// UI thread.
#pragma once

#include <functional>
#include <string>

// found: the manual's path ("" when missing); expected: where it belongs
// (expectedManualPath); open: shows a file, false when nothing could open
// it. True when opened; otherwise an alert under the product's name said why.
bool readManual(const std::string& product, const std::string& found, const std::string& expected,
                const std::function<bool(const std::string&)>& open);
