// The sea mask decoder and its three operations; see sea_mask.hpp for the file layout.
#include "engine/sea_mask.hpp"

#include <algorithm>
#include <cmath>

#include "engine/leb128.hpp"
#include "geo/geodesy.hpp"
#include "platform/diagnostics.hpp"

namespace korvanta::engine {
namespace {

constexpr std::size_t kHeaderBytes = 10;
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::uint64_t kMaxColumn = 0xFFFF;  // toggle columns are stored in 16 bits

// A finite longitude as degrees east of 180° W, in [0, 360).
double degreesEastOf180W(double lon) {
  double l = lon + 180.0;
  if (l < 0 || l >= 360.0) {
    l = std::fmod(l, 360.0);
    if (l < 0) l += 360.0;
  }
  return l;
}

struct Vec3 {
  double x, y, z;
};

// The unit vector of a position, and back to a latitude. The line check keeps both ends as
// vectors so that each sample costs one interpolation rather than a fresh geodesy call.
Vec3 unitVector(double latDeg, double lonDeg) {
  const double phi = latDeg * geo::kDegToRad;
  const double lam = lonDeg * geo::kDegToRad;
  return {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
}

}  // namespace

SeaMaskDecode decodeSeaMask(std::string_view bytes) {
  SeaMaskDecode out;
  Leb128Reader in(bytes);
  if (bytes.size() < kHeaderBytes || bytes.substr(0, 4) != "KVSM" || in.byteAt(4) != kFormatVersion) {
    out.error = kSeaMaskUnreadable;
    return out;
  }
  SeaMask mask;
  mask.n = in.byteAt(5);
  mask.cols = in.byteAt(6) | (in.byteAt(7) << 8);
  mask.rows = in.byteAt(8) | (in.byteAt(9) << 8);
  if (mask.n == 0 || mask.cols == 0 || mask.rows == 0) {
    out.error = kSeaMaskUnreadable;
    return out;
  }

  in.seek(kHeaderBytes);
  mask.rowStart.reserve(static_cast<std::size_t>(mask.rows) + 1);
  mask.rowStart.push_back(0);
  // Every varint takes at least one byte, so the toggles can never outnumber the body's bytes.
  mask.toggles.reserve(std::min<std::size_t>(in.remaining(), std::size_t{1} << 20));
  for (int r = 0; r < mask.rows; ++r) {
    std::uint64_t count = 0;
    if (!in.next(count) || count > in.remaining()) {
      out.error = kSeaMaskTrailingBytes;
      return out;
    }
    std::uint64_t column = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t diff = 0;
      if (!in.next(diff) || (column += diff) > kMaxColumn) {
        out.error = kSeaMaskTrailingBytes;
        return out;
      }
      mask.toggles.push_back(static_cast<std::uint16_t>(column));
    }
    mask.rowStart.push_back(static_cast<std::uint32_t>(mask.toggles.size()));
  }
  if (!in.atEnd()) {
    out.error = kSeaMaskTrailingBytes;
    return out;
  }
  mask.toggles.shrink_to_fit();
  out.mask = std::move(mask);
  return out;
}

std::optional<SeaMask> loadSeaMask(std::optional<std::string_view> bytes) {
  if (bytes) {
    SeaMaskDecode decoded = decodeSeaMask(*bytes);
    if (decoded.mask) return std::move(decoded.mask);
  }
  platform::warn(kSeaMaskUnavailable);
  return std::nullopt;
}

// row = ⌊(90 − φ)·n⌋ clamped to the rows; col = ⌊L·n⌋ with L = (λ + 180) mod 360 in [0, 360),
// the last column when rounding lands on 360. The cell is safe when an odd number of the row's
// toggles lie at or before col.
bool SeaMask::safeAt(double lat, double lon) const {
  if (std::isnan(lat) || !std::isfinite(lon) || rows <= 0) return false;
  const double rowF = std::floor((90.0 - lat) * n);
  const int row = rowF <= 0 ? 0 : rowF >= rows - 1 ? rows - 1 : static_cast<int>(rowF);
  const double l = degreesEastOf180W(lon);
  const int col = std::min(static_cast<int>(std::floor(l * n)), cols - 1);
  const auto first = toggles.begin() + rowStart[static_cast<std::size_t>(row)];
  const auto last = toggles.begin() + rowStart[static_cast<std::size_t>(row) + 1];
  const auto atOrBefore = std::upper_bound(first, last, col) - first;
  return (atOrBefore & 1) != 0;
}

// The box of rows row − h … row + h and of the columns safe in all of them around the
// position's column (latitudes [φs, φn], longitudes [λw, λe]) grows while it gains. A position q
// at angle d from p has |Δφ| ≤ d, so d < min(φ − φs, φn − φ) keeps q in the box's rows; then,
// both in those rows, the haversine gives sin(d/2) ≥ cos φmax · sin(Δλ/2) (φmax the box's
// larger |φ|), so d < cos φmax · min(λ − λw, λe − λ, 20°) · (1 − 1 %) keeps it in the box's
// columns (over spans up to 20° the 1 % covers asin(x) > x). Near the poles (|φ| ≥ 89°) the
// answer is 0.
double SeaMask::safeRadiusNm(double lat, double lon) const {
  constexpr int kMaxRows = 8;  // rows either side: 24 nm at n = 20
  if (std::isnan(lat) || !std::isfinite(lon) || rows <= 0 || std::abs(lat) >= 89.0) return 0;
  const double rowF = std::floor((90.0 - lat) * n);
  if (rowF < 0 || rowF > rows - 1) return 0;
  const int row = static_cast<int>(rowF);
  const double l = degreesEastOf180W(lon);
  const int col = std::min(static_cast<int>(std::floor(l * n)), cols - 1);
  // The safe run of row r holding col, as [west, east) columns; false when col is unsafe there.
  const auto runOf = [&](int r, int& west, int& east) {
    const auto first = toggles.begin() + rowStart[static_cast<std::size_t>(r)];
    const auto last = toggles.begin() + rowStart[static_cast<std::size_t>(r) + 1];
    const auto after = std::upper_bound(first, last, col);
    if (((after - first) & 1) == 0) return false;
    west = std::max(west, static_cast<int>(*(after - 1)));
    east = std::min(east, after == last ? cols : static_cast<int>(*after));
    return true;
  };
  int west = 0, east = cols;
  if (!runOf(row, west, east)) return 0;
  const double cell = 1.0 / n;
  const double inRow = std::min(lat - (90.0 - (rowF + 1) * cell), (90.0 - rowF * cell) - lat);
  // The box's larger |φ| is φ0 + h·cell; cos is concave on [0°, 90°], so it stays above the
  // chord from φ0 to 90°: cos φ ≥ cos φ0 · (90° − φ) / (90° − φ0), one cosine per call.
  const double phi0 = std::max(std::abs(90.0 - rowF * cell), std::abs(90.0 - (rowF + 1) * cell));
  const double cos0 = std::cos(phi0 * geo::kDegToRad);
  double best = 0;
  for (int h = 0;; ++h) {
    const double phi = phi0 + h * cell;
    if (phi >= 89.0) break;
    const double cosMax = cos0 * (90.0 - phi) / (90.0 - phi0);
    const double dLat = inRow + h * cell;
    const double dLon = std::min({l - west * cell, east * cell - l, 20.0}) * cosMax;
    best = std::max(best, std::min(dLat, dLon));
    if (dLon <= dLat || h == kMaxRows || row - h - 1 < 0 || row + h + 1 >= rows) break;
    if (!runOf(row - h - 1, west, east) || !runOf(row + h + 1, west, east)) break;
  }
  return std::min(60.0, 0.99 * 60.0 * best);
}

// Notation: a, b unit vectors of the ends, H their central angle, U = H·R the length (nm),
// c the fraction reached. The base step s0 is half a cell's height in nm (1.5 nm at n = 20);
// each step is s0·max(0.05, cos φ) at the latitude φ just reached, i.e. half the cell's
// east–west width there. The end itself was tested first.
bool SeaMask::lineSafe(double lat1, double lon1, double lat2, double lon2) const {
  if (!safeAt(lat1, lon1) || !safeAt(lat2, lon2)) return false;
  const Vec3 a = unitVector(lat1, lon1);
  const Vec3 b = unitVector(lat2, lon2);
  const double h = std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0));
  if (std::isnan(h)) return false;  // an infinite latitude has no unit vector
  if (h < 1e-9) return true;
  const double lengthNm = h * geo::kEarthRadiusNm;
  const double baseStepNm = 60.0 / n / 2.0;
  const double sinH = std::sin(h);
  double c = 0;
  double phi = lat1;
  for (;;) {
    c += baseStepNm * std::max(0.05, std::cos(phi * geo::kDegToRad)) / lengthNm;
    if (c >= 1) return true;
    const double wa = std::sin((1 - c) * h) / sinH;
    const double wb = std::sin(c * h) / sinH;
    const double x = wa * a.x + wb * b.x;
    const double y = wa * a.y + wb * b.y;
    const double z = wa * a.z + wb * b.z;
    phi = std::atan2(z, std::sqrt(x * x + y * y)) * geo::kRadToDeg;
    if (!safeAt(phi, std::atan2(y, x) * geo::kRadToDeg)) return false;
  }
}

// s the join's length (nm), k = ⌈s / 0.5⌉ samples on the straight latitude–longitude line with
// Δλ reduced once into [−180, 180]; a sample passes when its cell or one of the eight around it
// is safe. Checking stops when at most 8 nm remain.
bool nearPathClear(const SeaMask& mask, double lat1, double lon1, double lat2, double lon2) {
  constexpr double kSampleNm = 0.5;
  constexpr double kUncheckedNm = 8.0;
  const double s = geo::gcDistanceNm(lat1, lon1, lat2, lon2);
  if (!std::isfinite(s)) return false;
  double dLon = lon2 - lon1;
  if (dLon > 180.0) {
    dLon -= 360.0;
  } else if (dLon < -180.0) {
    dLon += 360.0;
  }
  const int k = static_cast<int>(std::ceil(s / kSampleNm));
  const double cell = mask.cellDeg();
  for (int i = 0; i < k; ++i) {
    const double f = static_cast<double>(i) / k;
    if (s * (1 - f) <= kUncheckedNm) return true;
    const double lat = lat1 + (lat2 - lat1) * f;
    const double lon = lon1 + dLon * f;
    if (mask.safeAt(lat, lon)) continue;
    bool nearSafe = false;
    for (int dy = -1; dy <= 1 && !nearSafe; ++dy) {
      for (int dx = -1; dx <= 1 && !nearSafe; ++dx) {
        nearSafe = mask.safeAt(lat + dy * cell, lon + dx * cell);
      }
    }
    if (!nearSafe) return false;
  }
  return true;
}

}  // namespace korvanta::engine
