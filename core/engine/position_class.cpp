#include "engine/position_class.hpp"

#include <cmath>
#include <utility>

namespace korvanta::engine {

std::string_view positionKindName(PositionKind kind) {
  switch (kind) {
    case PositionKind::Sea: return "sea";
    case PositionKind::Land: return "land";
    case PositionKind::Inland: return "inland";
    case PositionKind::Cutoff: return "cutoff";
  }
  return "sea";
}

std::string positionNoteText(const PositionClass& c, std::string_view d) {
  const std::string dist(d);
  switch (c.kind) {
    case PositionKind::Sea: return {};
    case PositionKind::Cutoff:
      return "No sea lane can be reached from here without crossing land: the nearest is " + dist + " away.";
    case PositionKind::Land:
    case PositionKind::Inland:
      if (c.joinNm < kJoinsHereNm) return "On land: the route joins the sea lanes right here.";
      return "On land: the route joins the sea lanes " + dist + " away.";
  }
  return {};
}

std::string positionRefusalText(const PositionClass& c, std::string_view d) {
  const std::string dist(d);
  if (c.kind == PositionKind::Inland) {
    return "That position is on land, " + dist + " from the nearest sea lane. Enter a position at sea.";
  }
  if (c.kind == PositionKind::Cutoff) {
    return "No sea lane can be reached from that position without crossing land: the nearest is " + dist +
           " away. Enter a position on the open sea.";
  }
  return {};
}

PositionClassifier::PositionClassifier(const LaneGraph& graph, MaskSource mask)
    : graph_(graph), mask_(std::move(mask)) {}

PositionClass PositionClassifier::classify(double lat, double lon, const PolygonTest* isLand) {
  std::string key = positionKey(lat, lon);
  if (const PositionClass* hit = cache_.find(key)) return *hit;
  if (isLand == nullptr || !*isLand) return {};
  const std::string node = graph_.nearest({lat, lon});
  if (node.empty()) return {};
  const geo::LatLon n = graph_.pos(node);
  const double dist = geo::gcDistanceNm(lat, lon, n.lat, n.lon);
  const SeaMask* mask = mask_ ? mask_() : nullptr;

  PositionClass c;
  c.joinNm = dist;
  if ((mask == nullptr || !mask->safeAt(lat, lon)) && (*isLand)(lat, lon)) {
    c.kind = dist > kPositionCheckNm ? PositionKind::Inland : PositionKind::Land;
  } else if (dist > kPositionCheckNm && (mask == nullptr || !mask->lineSafe(lat, lon, n.lat, n.lon))) {
    const int steps = static_cast<int>(std::ceil(dist / kPositionWalkStepNm));
    const double dLon = geo::wrapLon(n.lon - lon);
    for (int i = 1; i < steps; ++i) {
      const double f = static_cast<double>(i) / steps;
      if ((*isLand)(lat + (n.lat - lat) * f, geo::wrapLon(lon + dLon * f))) {
        c.kind = PositionKind::Cutoff;
        break;
      }
    }
  }
  return cache_.put(std::move(key), c);
}

void PositionClassifier::classify(LandCheck& land, double lat, double lon, std::function<void(PositionClass)> done) {
  if (const PositionClass* hit = cache_.find(positionKey(lat, lon))) {
    done(*hit);
    return;
  }
  land.want(false, [this, &land, lat, lon, done = std::move(done)](const PositionTest* loaded) {
    LandTest* test = loaded != nullptr ? land.landTest() : nullptr;
    if (test == nullptr) {
      done(classify(lat, lon, nullptr));
      return;
    }
    const PolygonTest isLand = [test](double la, double lo) { return test->isLand(la, lo); };
    done(classify(lat, lon, &isLand));
  });
}

}  // namespace korvanta::engine
