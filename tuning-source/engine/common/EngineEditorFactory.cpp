// The process-wide editor maker.
#include "tuning-source/engine/common/EngineEditorFactory.h"

#include <atomic>

namespace zirade {

namespace {
std::atomic<EngineEditorFactory> gFactory{nullptr};
} // namespace

void setEngineEditorFactory(EngineEditorFactory factory) { gFactory.store(factory); }

EngineEditorFactory engineEditorFactory() { return gFactory.load(); }

} // namespace zirade
