// The processors this process may run on (its affinity mask, as taskset or a
// cgroup leaves it), which the run's thread pools are sized from.
#pragma once

namespace tessivox::stream {

// At least 1.
int UsableCpus();

}  // namespace tessivox::stream
