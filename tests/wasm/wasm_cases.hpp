// Inputs shared by the native reference program and the WebAssembly smoke test.
#pragma once

namespace korvanta::wasmcheck {

inline constexpr double kPairs[][4] = {
    {14.586667, 120.996667, 1.2897, 103.8501},
    {51.9, 4.1, 40.7, -74.0},
    {0, 179.5, 0, -179.5},
    {0, 0, 0, 180},
    {-33.8568, 151.2153, 35.4437, 139.638},
    {89.9, 10, 89.9, -170},
};
inline constexpr double kLons[] = {180, -180, 540, 179.999, -190.25, 0};

}  // namespace korvanta::wasmcheck
