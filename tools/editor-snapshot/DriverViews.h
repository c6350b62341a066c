// The child views an editor of the tuning source keeps, one line each: the
// record's field, the view's class and its rectangle. UI thread.
#pragma once

#include <string>
#include <vector>

class QuexEd;

namespace zdriver {

std::vector<std::string> childViewLines(QuexEd* editor);

} // namespace zdriver
