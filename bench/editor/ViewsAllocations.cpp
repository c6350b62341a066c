// The binary's one copy of the counting allocation functions.
#include "bench/editor/ViewsAllocations.h"

#include "tests/Libraries/AllocationCounting.h"

namespace zirade::bench {

long allocationsSoFar() { return gAllocations.load(); }

} // namespace zirade::bench
