#include "fuzz_support.h"

#include "oracle/dv_oracle.h"

namespace fuzz {

int16_t Through12(int16_t x) { return oracle::Expand12(oracle::Compress12(x)); }

}  // namespace fuzz
