// Kernel tests run once per system, with that system's kernel table.
#pragma once

#include <gtest/gtest.h>

#include "interface/kernel_select.h"

namespace kerneltest {

struct SystemCase {
    int system;
    const tessivox::SystemKernels* k;
};

inline const auto BothSystems = testing::Values(SystemCase{0, &tessivox::Kernels525}, SystemCase{1, &tessivox::Kernels625});

inline std::string SystemName(const testing::TestParamInfo<SystemCase>& info) {
    return info.param.system == 0 ? "s525" : "s625";
}

}  // namespace kerneltest
