// What a dispatch part answers for a tag: done, handed on to the framework's
// default handling (which shows the value on the tag's controls), or not one
// of its tags (the dispatch tries the next part). UI thread.
#pragma once

namespace zirade {

enum class PartOutcome { End, Forward, Pass };

} // namespace zirade
