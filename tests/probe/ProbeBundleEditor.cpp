// Linked into the probe bundle only: every probe object gets its editor.
#include "tests/probe/ProbeEditor.h"

namespace {
const bool installed = (ProbeEditor::install(), true);
}
