#include "cell_raster.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace korvanta::databuild {
namespace {

// A polygon edge in sample coordinates: x eastwards from 180°W, y southwards from 90°N, both
// in samples; y0 < y1.
struct SampleEdge {
  double x0, y0, x1, y1;
  std::uint32_t polygon;
};

// A crossing of a sample row with a polygon's edge.
struct Crossing {
  double x;
  std::uint32_t polygon;
  bool operator<(const Crossing& o) const { return x < o.x; }
};

struct Layer {
  std::size_t polygons = 0;
  std::vector<SampleEdge> edges;
  std::vector<std::vector<std::uint32_t>> byRow;  // cell row → edges spanning it
};

Layer buildLayer(const std::vector<Polygon>& polygons, GridShape shape, int sub) {
  Layer layer;
  const double scale = static_cast<double>(shape.n) * sub;
  layer.polygons = polygons.size();
  for (std::size_t pi = 0; pi < polygons.size(); ++pi) {
    for (const Ring& ring : polygons[pi].rings) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const geo::LonLat& a = ring[i == 0 ? ring.size() - 1 : i - 1];
        const geo::LonLat& b = ring[i];
        if (a.lat == b.lat) continue;
        SampleEdge e{(a.lon + 180.0) * scale, (90.0 - a.lat) * scale, (b.lon + 180.0) * scale, (90.0 - b.lat) * scale,
                     static_cast<std::uint32_t>(pi)};
        if (e.y0 > e.y1) {
          std::swap(e.x0, e.x1);
          std::swap(e.y0, e.y1);
        }
        layer.edges.push_back(e);
      }
    }
  }
  layer.byRow.resize(static_cast<std::size_t>(shape.rows()));
  for (std::size_t k = 0; k < layer.edges.size(); ++k) {
    const SampleEdge& e = layer.edges[k];
    const int r0 = std::clamp(static_cast<int>(std::floor(e.y0 / sub)), 0, shape.rows() - 1);
    const int r1 = std::clamp(static_cast<int>(std::floor(e.y1 / sub)), 0, shape.rows() - 1);
    for (int r = r0; r <= r1; ++r) layer.byRow[static_cast<std::size_t>(r)].push_back(static_cast<std::uint32_t>(k));
  }
  return layer;
}

}  // namespace

int GridShape::rowOf(double lat) const {
  const double r = std::floor((90.0 - lat) * n);
  return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(rows() - 1)));
}

int GridShape::colOf(double lon) const {
  double l = std::fmod(lon + 180.0, 360.0);
  if (l < 0) l += 360.0;
  const int c = static_cast<int>(std::floor(l * n));
  return std::min(c, cols() - 1);
}

geo::LatLon GridShape::centre(int row, int col) const {
  return {90.0 - (row + 0.5) / n, -180.0 + (col + 0.5) / n};
}

std::size_t CellFlags::count() const {
  return static_cast<std::size_t>(std::count(on.begin(), on.end(), std::uint8_t{1}));
}

Coverage sampleCoverage(GridShape shape, std::span<const std::vector<Polygon>* const> layers,
                        const std::function<bool(unsigned bits)>& rule, int sub, int threads) {
  if (layers.size() > 8) throw std::invalid_argument("at most eight layers");
  std::vector<Layer> built;
  for (const auto* polygons : layers) built.push_back(buildLayer(*polygons, shape, sub));
  std::uint8_t lut[256];
  for (unsigned bits = 0; bits < 256; ++bits) lut[bits] = rule(bits) ? 1 : 0;

  Coverage cov{shape, sub, std::vector<std::uint8_t>(shape.cellCount(), 0), std::vector<std::uint8_t>(shape.cellCount(), 0)};
  const int cols = shape.cols();
  const int width = cols * sub;  // samples per sample row
  std::atomic<int> nextRow{0};

  auto work = [&] {
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(width));
    std::vector<Crossing> xs;
    std::vector<std::vector<std::uint8_t>> parity;  // per layer, per polygon: odd crossings so far
    for (const Layer& layer : built) parity.emplace_back(layer.polygons, std::uint8_t{0});
    for (int r = nextRow++; r < shape.rows(); r = nextRow++) {
      std::uint8_t* count = &cov.inside[shape.index(r, 0)];
      std::uint8_t* centre = &cov.centre[shape.index(r, 0)];
      for (int s = 0; s < sub; ++s) {
        const double y = r * sub + s + 0.5;
        std::fill(bits.begin(), bits.end(), std::uint8_t{0});
        for (std::size_t li = 0; li < built.size(); ++li) {
          const Layer& layer = built[li];
          xs.clear();
          for (std::uint32_t k : layer.byRow[static_cast<std::size_t>(r)]) {
            const SampleEdge& e = layer.edges[k];
            if (e.y0 <= y && y < e.y1) xs.push_back({e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.polygon});
          }
          std::sort(xs.begin(), xs.end());
          // Sweep eastwards: a sample is in the layer while some polygon has seen an odd number
          // of crossings (even–odd within a polygon, union across polygons).
          const auto bit = static_cast<std::uint8_t>(1u << li);
          std::vector<std::uint8_t>& odd = parity[li];
          int insideCount = 0;
          for (std::size_t k = 0; k < xs.size(); ++k) {
            std::uint8_t& o = odd[xs[k].polygon];
            o ^= 1;
            insideCount += o ? 1 : -1;
            if (insideCount > 0 && k + 1 < xs.size()) {
              const int from = std::clamp(static_cast<int>(std::ceil(xs[k].x - 0.5)), 0, width);
              const int to = std::clamp(static_cast<int>(std::ceil(xs[k + 1].x - 0.5)), 0, width);
              for (int i = from; i < to; ++i) bits[static_cast<std::size_t>(i)] |= bit;
            }
          }
        }
        const bool centreRow = (sub % 2 == 1) && s == sub / 2;
        for (int c = 0, i = 0; c < cols; ++c) {
          int inside = 0;
          for (int k = 0; k < sub; ++k, ++i) {
            const int hit = lut[bits[static_cast<std::size_t>(i)]];
            inside += hit;
            if (centreRow && k == sub / 2 && hit) centre[c] = 1;
          }
          count[c] = static_cast<std::uint8_t>(count[c] + inside);
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  return cov;
}

void markLineCells(CellFlags& flags, std::span<const geo::LonLat> line) {
  const GridShape& shape = flags.shape;
  const double step = 0.1 / shape.n;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const geo::LonLat a = line[i - 1];
    geo::LonLat b = line[i];
    b.lon = geo::nearestLon(b.lon, a.lon);
    const double len = std::hypot(b.lon - a.lon, b.lat - a.lat);
    const int steps = std::max(1, static_cast<int>(std::ceil(len / step)));
    for (int k = 0; k <= steps; ++k) {
      const double f = static_cast<double>(k) / steps;
      const double lat = a.lat + (b.lat - a.lat) * f;
      const double lon = a.lon + (b.lon - a.lon) * f;
      flags.set(shape.rowOf(lat), shape.colOf(lon), true);
    }
  }
}

}  // namespace korvanta::databuild
