// The stops of a voyage: the record of one departure, arrival or via point, how each kind is made
// (port, terminal or pilot place, waypoint), its ids, its display face and routing position, the
// labels of the stop form's rows, the per-stop lane and draft notes, and the engine query and
// cache signature built from a stop list.
//
// Three kinds of stop, told apart by the prefix of `id`:
//   port              the port's own id from the port list
//   terminal / pilot  "term:<n>:<facility id>"
//   waypoint          "wp:<n>" (chart picks, imported and edited route ends), "wp:c<n>" (typed)
// where n is the planner's running number. Positions are decimal degrees, north and east positive.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/voyage_router.hpp"
#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"
#include "voyage/facilities.hpp"
#include "voyage/port_card.hpp"
#include "voyage/ports.hpp"

namespace korvanta::voyage {

struct Stop {
  std::string id;
  std::string name;
  double lat = 0;  // degrees
  double lon = 0;
  std::string node;  // lane-graph node id; may be empty
  // Port fields, when known (a terminal or pilot stop carries its parent port's locode, country
  // and time zone, and its lane fields as described at facilityStop).
  std::optional<geo::LatLon> laneEnd;  // where the sea lanes stop short of the stop
  std::string cutoff;                  // water body without sea lanes
  std::string tz;
  std::string locode;
  std::string country;
  bool poi = false;
  std::string size;
  std::optional<double> depthM;
  std::string maxVessel;
  std::vector<std::string> restrict;
  std::string source;
  // Terminal and pilot stops: the parent port's name, the facility's own name and its kind.
  std::string portName;
  std::string facilityName;
  bool pilot = false;

  friend bool operator==(const Stop&, const Stop&) = default;
};

enum class StopKind { Port, Facility, Waypoint };

// By the id's prefix: "term:" a terminal or pilot stop, "wp:" a waypoint stop, else a port.
StopKind stopKindOf(std::string_view id);

// ---- Ids ---------------------------------------------------------------------------------------

std::string facilityStopId(int n, std::string_view facilityId);  // "term:<n>:<facility id>"
std::string waypointStopId(int n);                               // "wp:<n>"
std::string typedStopId(int n);                                  // "wp:c<n>"
// The facility id of a "term:<n>:<facility id>" stop id; empty for any other id.
std::string_view facilityIdOf(std::string_view stopId);

// ---- Making stops ------------------------------------------------------------------------------

// The id of the lane-graph node nearest a position (the engine's "snap"); empty when unknown.
using NearestNode = std::function<std::string(double lat, double lon)>;
// Whether a node id is one of the loaded graph's nodes.
using KnownNode = std::function<bool(std::string_view node)>;

// A port as a stop: every port field carried over.
Stop portStop(const Port& port);

// The name of a terminal or pilot stop: the facility name; for a pilot place
// "<port name> — pilot boarding" when the facility is named like its port (case ignored), else
// "<port name> — <facility name>".
std::string facilityStopName(const Port& parent, const Facility& facility);

// A terminal or pilot stop at the facility's position, id "term:<n>:<facility id>". It takes the
// time zone, locode and country of its parent port. When the port has a `laneEnd` it takes the
// port's `laneEnd`, `node` and `cutoff`; otherwise `node` is the node nearest the facility and
// `cutoff` is still the port's: a facility lies on the same closed water as its port, and
// routing it from the nearest lane node would draw a route the lanes cannot serve.
Stop facilityStop(const Port& parent, const Facility& facility, int n, const NearestNode& nearest);

// The stop for a chosen port under the pilot default: with `pilotDefault` on and a pilot place
// among the port's facilities, the first pilot place as a "term:<n>:…" stop; else the port.
Stop chosenPortStop(const Port& port, std::span<const Facility> facilities, bool pilotDefault, int n,
                    const NearestNode& nearest);

// The default name of a waypoint stop: "Waypoint <lat>°<N or S> <lon>°<E or W>", absolute
// degrees to one decimal.
std::string defaultWaypointName(double lat, double lon);

// A waypoint stop at a position with the given id and name (the default name when empty). The
// node is `node` when `known` accepts it, else the nearest node.
Stop waypointStop(std::string id, double lat, double lon, std::string name, std::string_view node,
                  const KnownNode& known, const NearestNode& nearest);

// A position to 4 decimals (whole ten-thousandths of a degree, halves away from zero), as typed
// coordinates are kept.
double round4(double degrees);

// A typed-coordinates stop "wp:c<n>": the position rounded to 4 decimals, the default name, the
// nearest node.
Stop typedStop(double lat, double lon, int n, const NearestNode& nearest);

// ---- Display -----------------------------------------------------------------------------------

struct StopFace {
  std::string title;
  std::string sub;
  std::string code;  // the UN/LOCODE badge; empty for none
  friend bool operator==(const StopFace&, const StopFace&) = default;
};

// The face of a stop in the form, tabs and summary:
//   waypoint  title "Waypoint" for the default name, else the name; sub the position
//   terminal  title the parent port's name, code its locode, sub the facility name
//   pilot     sub "Pilot boarding place · <country>" when the facility is named "… pilot
//             boarding …" (any case), else "Pilot boarding · <facility name without a trailing
//             bracketed part>"
//   port      title the name, sub the country name (the position for a `poi`), code the locode
StopFace stopFace(const Stop& stop, geo::CoordFormat coords);

// The position every distance, query and export uses: `laneEnd` when present, else lat/lon.
geo::LatLon routingPosition(const Stop& stop);

// The stop as the router sees it: id, routing position, node.
engine::RouteStop routeStop(const Stop& stop);

// ---- Stop form rows ----------------------------------------------------------------------------

// Row 0 "Departure", the last row "Arrival", each followed by " Port" in port mode; rows between
// "Via". `count` is the number of rows (at least 2).
std::string rowLabel(std::size_t index, std::size_t count, bool portMode);
// The title of a departure or arrival row's clear button: "Clear " + the label in lower case.
std::string clearTitle(std::string_view rowLabel);

// ---- Lane and draft notes ----------------------------------------------------------------------

// The lane message of a stop named `title` (its face title): for `cutoff` an alert "No sea route
// reaches <title>: Korvanta has no sea lanes on the <cutoff>.", for `laneEnd` a caution "Sea lanes
// end <distance> from <title>; the route and distance stop there." (distance from the stop to
// its lane end in the user's unit); else none.
CardNote stopLaneMessage(const Stop& stop, std::string_view title, geo::DistanceUnit unit);

// The summary's lane notes: each distinct message of the stops, in stop order.
std::vector<std::string> laneNotes(std::span<const Stop> stops, geo::DistanceUnit unit);

struct DraftNotes {
  NoteLevel level = NoteLevel::None;  // the card class: Alert if any alert, else Caution
  std::vector<std::string> lines;     // "<title> — <text>" per stop with a note
};

// The draft check of every stop with `depthM` against `draftM` (metres; 0 or less is off).
DraftNotes draftNotes(std::span<const Stop> stops, double draftM);

// ---- Engine query and cache signature ----------------------------------------------------------

// The planner's shared options that a query depends on.
struct PlanOptions {
  std::vector<std::string> avoid;    // passage names, any order
  bool optimise = false;             // the current-optimisation switch
  std::optional<std::string> month;  // key of the loaded currents month
  double speedKn = 0;
};

// "auto": the route as planned (quickest with currents when optimisation is in effect);
// "dist": the shortest route, with hours when a month is loaded, to compare against.
enum class QueryMode { Auto, Dist };

// Optimisation is in effect when switched on, a month is loaded and the speed is positive.
bool optimisationInEffect(const PlanOptions& options);

// The "voyage" query for the stops: routing positions, the avoid set sorted in plain character
// order; "auto" sets useOpt when optimisation is in effect and withHours with it; "dist" clears
// useOpt and sets withHours when a month is loaded and the speed is positive; speedKn and month
// are filled only when useOpt or withHours is set.
engine::VoyageQuery voyageQuery(std::span<const Stop> stops, const PlanOptions& options, QueryMode mode);

// The optimisation state that planned routes are cached under: "opt:<month>:<speed, 2 decimals>"
// while optimisation is in effect, else "dist".
std::string optimisationState(const PlanOptions& options);

// The cache signature of a stop list: each stop's node and position to 4 decimals, the avoid set
// sorted, and the optimisation state. Equal stops, sets and states give equal texts whatever the
// order of the avoid set.
std::string routeSignature(std::span<const Stop> stops, std::span<const std::string> avoid, std::string_view state);

// Whether two stop lists are the same for planning: same length, and each pair has the same
// node and the same position to 4 decimals.
bool sameStops(std::span<const Stop> a, std::span<const Stop> b);

}  // namespace korvanta::voyage
