// The monthly surface-current climatology: the manifest "currents/manifest.json", the monthly
// field images "currents/<month>.png" decoded into a sampled grid, and the months as the
// current-optimised routing asks for them (at most three decoded at a time).
//
// A field image is W × H pixels of 8-bit RGBA, row 0 the northernmost row (latMax), column 0
// lonMin, grid points evenly spaced between the limits with both ends included. Red and green
// carry the east and north components: (byte / 255 × 2 − 1) × uvMax m/s; blue is unused; alpha
// above 127 marks a sea cell with data, anything else land or no data.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/currents.hpp"

namespace korvanta::services {

struct CurrentGrid {
  int width = 0;
  int height = 0;
  double lonMin = 0, lonMax = 0;  // of the first and the last column
  double latMin = 0, latMax = 0;  // of the last and the first row
};

struct CurrentManifest {
  std::string source;
  std::string units;  // "m/s"
  CurrentGrid grid;
  double uvMax = 0;       // full scale of a component, m/s
  double speedMaxMs = 0;  // informative
  std::vector<std::string> months;  // image names by month index 0 (January) … 11
};

struct ManifestRead {
  std::optional<CurrentManifest> manifest;
  std::string error;
};

// Reads the manifest. Refused (with a sentence): not JSON, a grid smaller than 2 × 2 or larger
// than 8640 × 4320, limits that are not finite or not increasing, a full scale that is not a
// positive number, no months, or a month name other than letters, digits, '-' and '_' (the names
// become file names beside the manifest).
ManifestRead readCurrentManifest(std::string_view text);

// Whether a month name may name a field image.
bool safeMonthName(std::string_view name);

// One decoded month: east and north components (m/s) and the water mask, row by row.
class GridCurrentField final : public engine::CurrentField {
 public:
  GridCurrentField(const CurrentGrid& grid, double uvMax, std::vector<float> fu, std::vector<float> fv,
                   std::vector<std::uint8_t> water);

  // None off the grid's latitudes or where any of the four surrounding grid points is not water;
  // otherwise the bilinear interpolation of the four. Longitudes are taken as given (−180 … 180):
  // the grid does not join across its ends, and a regional grid has nothing more than one grid
  // step beyond them.
  std::optional<engine::CurrentSample> sample(double lon, double lat) const override;

  const CurrentGrid& grid() const { return grid_; }
  double uvMax() const { return uvMax_; }

 private:
  CurrentGrid grid_;
  double uvMax_;
  std::vector<float> fu_, fv_;
  std::vector<std::uint8_t> water_;
};

struct FieldDecode {
  std::shared_ptr<const GridCurrentField> field;
  std::string error;
};

// Decodes a month's PNG (colour channels taken as stored, never premultiplied). Refused: not a
// PNG, damaged, or of another size than the manifest's grid.
FieldDecode decodeCurrentImage(const CurrentManifest& manifest, std::string_view png);

// The months of one installed climatology, read through `read` (a file name relative to the
// currents folder → its bytes, or none). The manifest is read once (a failure is forgotten so
// that the next call tries again); decoded months are kept by name, at most three, the oldest
// dropped first. `error` says why the last manifest or month could not be had.
class CurrentMonths final : public engine::CurrentMonthSource {
 public:
  using Reader = std::function<std::optional<std::string>(const std::string& name)>;
  explicit CurrentMonths(Reader read);

  std::optional<std::vector<std::pair<int, std::string>>> manifest() override;
  std::shared_ptr<const engine::CurrentField> load(const std::string& key) override;

  // The field of a month index (0 January … 11 December): that index's image name, or the first
  // one when the manifest has no entry for the index.
  std::shared_ptr<const GridCurrentField> month(int index);
  std::shared_ptr<const GridCurrentField> field(const std::string& key);

  const std::optional<CurrentManifest>& loadedManifest() const { return manifest_; }
  const std::string& error() const { return error_; }
  std::vector<std::string> cachedMonths() const;

  static constexpr std::size_t kCachedMonths = 3;

 private:
  bool haveManifest();

  Reader read_;
  std::optional<CurrentManifest> manifest_;
  std::deque<std::pair<std::string, std::shared_ptr<const GridCurrentField>>> cache_;
  std::string error_;
};

}  // namespace korvanta::services
