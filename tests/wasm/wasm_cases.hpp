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

namespace korvanta::wasmcheck {

// Requests for the JSON call surface; the answers must be identical text in both builds.
inline constexpr const char* kCalls[] = {
    R"({"fn":"parsePosition","text":"14°35.2'N 120°59.8'E"})",
    R"({"fn":"parsePosition","text":"12N"})",
    R"({"fn":"parsePosition","text":"−33.9 151.2"})",
    R"({"fn":"positionText","lat":1.2897,"lon":103.8501,"coords":"dms"})",
    R"({"fn":"positionText","lat":45.99999,"lon":-0.5})",
    R"({"fn":"formatDM","lat":14.586667,"lon":120.996667})",
    R"({"fn":"degMinText","value":-33.8568,"isLat":true})",
    R"({"fn":"distanceText","nm":1234.5,"unit":"km"})",
    R"({"fn":"parseFileCoordinate","text":"33 51.408 S"})",
    R"({"fn":"nope"})",
    // Numbers in every JSON notation, read the same by both builds' number readers.
    R"({"fn":"decimalText","value":0.12345678901234567890123e2,"decimals":15})",
    R"({"fn":"decimalText","value":-4.9406564584124654E-324,"decimals":3})",
    R"({"fn":"positionText","lat":-0.0,"lon":1799999999999999999e-16,"coords":"dms"})",
    R"({"fn":"distanceText","nm":1E3,"unit":"km"})",
};

// Engine session requests, asked once before the lane graph is loaded (the first only) and
// once after. Stops without a node join their nearest one.
inline constexpr const char* kEngineCalls[] = {
    R"({"fn":"voyage","stops":[{"id":"rtm","lat":51.95,"lon":3.9},{"id":"sin","lat":1.2,"lon":103.9}],)"
    R"("withHours":true,"speedKn":14})",
    R"({"fn":"nm","stops":[{"id":"rtm","lat":51.95,"lon":3.9},{"id":"sin","lat":1.2,"lon":103.9}],)"
    R"("blocked":["Suez Canal"]})",
    R"({"fn":"snap","lat":36.0,"lon":-5.6})",
    R"({"fn":"passageGates"})",
};

}  // namespace korvanta::wasmcheck
