// Natural sort order for names in menus: digit runs compare as numbers (as
// decimal fractions after a '.'), letters ignore case, a run of white space
// counts as one, punctuation follows a fixed order. The order is a strict weak
// ordering, safe for std::sort.
#pragma once

// Negative when a sorts before b, 0 when equivalent, positive otherwise.
int naturalCompare(const char* a, const char* b);
bool naturalLess(const char* a, const char* b);
