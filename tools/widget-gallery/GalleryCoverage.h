// `--coverage DIR`: which fixtures of DIR build each class of the widget
// library. Runs on the main thread, one fixture after the other.
#pragma once

#include <string>
#include <vector>

namespace gallery {

// The view classes of the widget library, by name.
const std::vector<std::string>& libraryClasses();
// Prints "CLASS FIXTURE…" a line (or "CLASS -" when none builds it), in the
// order of libraryClasses. Answers 0 when every class has a fixture, 1 when
// one has none, 2 when a fixture does not load.
int printCoverage(const std::string& dir);

} // namespace gallery
