// Which sample places of a 12-bit sample group a kernel converts.
#pragma once

namespace tessivox {

enum class SamplePlace { Both, First, Second };

}  // namespace tessivox
