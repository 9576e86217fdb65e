// Where the coastline document ("land.geojson") comes from. The page fetches the asset and
// answers through the callback; native programs and tests read it from a file or hand in a
// string. The core only asks and waits.
#pragma once

#include <functional>
#include <string>

namespace korvanta::platform {

// The coastline document's text, or why there is none (`ok` false, `error` a plain sentence
// such as "failed to load land.geojson: 404").
struct CoastlineDocument {
  bool ok = false;
  std::string text;
  std::string error;
};

class LandSource {
 public:
  using Done = std::function<void(CoastlineDocument)>;
  virtual ~LandSource() = default;
  // Starts fetching the coastline document and calls `done` exactly once with the outcome,
  // possibly before returning.
  virtual void fetchCoastline(Done done) = 0;
};

}  // namespace korvanta::platform
