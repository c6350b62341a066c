// Allocations counted in the views benchmark binary (every global operator
// new), read by the benchmarks that show a pass allocates nothing.
#pragma once

namespace zirade::bench {

long allocationsSoFar();

} // namespace zirade::bench
