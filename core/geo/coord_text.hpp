// Position text in and out: the forgiving free-text reader, the degree/minute entry parts and
// their validation, the display formats, the compact forms used for names and route files, and
// the distance and speed texts that messages embed.
//
// Positions are signed decimal degrees, north and east positive. Every function is pure; the
// settings that choose a format (coordinate display, distance unit, digit grouping) are
// parameters. Texts are UTF-8.
//
// Rounding: wherever a value is rounded for display, halves go up (away from zero in magnitude)
// and a half is judged on the decimal value the number stands for: a position typed as 0.125′
// shows 0.13′ even though the binary degrees carry a last-bit error either way (see fixedText).
// A value that rounds to zero never prints with a minus sign.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanta::geo {

// ---- Free-text reader ---------------------------------------------------------------------

struct ParsedPosition {
  bool ok = false;
  double lat = 0;
  double lon = 0;
  std::string msg;  // why the text was refused (empty when ok)
};

// Reads a typed or pasted position: degrees, minutes and seconds with or without marks,
// hemisphere letters before or after the numbers, or signed decimal degrees. A longitude of
// exactly −180 comes back as 180.
ParsedPosition parsePosition(std::string_view text);

// ---- Degree/minute entry parts --------------------------------------------------------------

// The entry form's fields, all texts as typed. A minutes text takes its first comma as the point.
struct DMParts {
  std::string ns = "N";  // "N" or "S"
  std::string latD;
  std::string latM;
  std::string ew = "E";  // "E" or "W"
  std::string lonD;
  std::string lonM;
};

enum class DMField { LatD, LatM, LonD, LonM };

// The field's key as the page names it: "latD", "latM", "lonD", "lonM".
std::string_view dmFieldKey(DMField field);

// The validation message for one field, or none when it is blank or valid.
std::optional<std::string> checkDMField(DMField field, const DMParts& parts);

struct DMRead {
  bool ok = false;
  double lat = 0;
  double lon = 0;
  DMField key = DMField::LatD;  // the field at fault when !ok
  std::string msg;
};

// Checks latD, latM, lonD, lonM in that order, then asks for the first blank one; otherwise the
// signed position (a longitude of −180 becomes 180).
DMRead readDMParts(const DMParts& parts);

// True when all four number fields are blank.
bool dmPartsEmpty(const DMParts& parts);

// Parts that show a position: plain integer degrees, minutes with two decimals; "S"/"W" only for
// a negative value that does not round to 0°00.00.
DMParts dmPartsOf(double lat, double lon);

struct SplitDM {
  int d = 0;       // whole degrees of |value|
  double m = 0;    // minutes rounded to 0.01, below 60 (60 carries into d)
};
SplitDM splitDM(double value);

// ---- Display and naming ---------------------------------------------------------------------

// Compact degree/minute text that names typed positions and decides whether an edited position
// changed: 14°35.20'N 120°59.80'E.
std::string formatDM(double lat, double lon);

// "lat, lon" with 4 decimals each: 14.5867, 120.9978.
std::string formatDecimal(double lat, double lon);

// The coordinates display setting: "dm" degrees and decimal minutes (default), "dms" degrees,
// minutes and seconds, "dec" decimal degrees.
enum class CoordFormat { Dm, Dms, Dec };

// The setting's text to its format; anything unknown is "dm".
CoordFormat coordFormatOf(std::string_view setting);

// Display text in the chosen format, latitude then longitude joined by separator:
// "dm"  01° 17.4′ N 103° 51.0′ E
// "dms" 01° 17′ 23″ N 103° 51′ 00″ E
// "dec" 01.2897° N 103.8501° E
std::string positionText(double lat, double lon, CoordFormat format = CoordFormat::Dm,
                         std::string_view separator = " ");

// The default name of a position dropped on the chart: "Waypoint 14.6°N 121.0°E".
std::string waypointName(double lat, double lon);

// ---- Route-file texts -------------------------------------------------------------------------

struct DegMin {
  int deg = 0;      // whole degrees of |value| (grown by one when the minutes carry)
  double min = 0;   // minutes of |value|, 0 after a carry; prints below 60 at the given decimals
  char hemi = 'N';  // 'N'/'S' or 'E'/'W' by sign (negative → 'S'/'W')
};

// Degrees, minutes and hemisphere such that the minutes with `decimals` decimals never print as 60.
DegMin splitDegMin(double value, bool isLat, int decimals = 3);

struct DegMinOptions {
  std::optional<int> degDigits;  // zero-padded degree digits; default 2 (latitude) or 3 (longitude)
  int minDp = 3;                 // minute decimals
  std::string sep = " ";         // between degrees and minutes
  std::string hemiSep = " ";     // between minutes and the letter
};

// Degree/minute text for route files: −33.8568 gives "33 51.408 S".
std::string degMinText(double value, bool isLat, const DegMinOptions& options = {});

// (|deg| + |min|/60), negated when the letter (trimmed, either case) is "S" or "W".
double degMinToDecimal(double deg, double min, std::string_view hemi);

// |value| fixed to `decimals` decimals with trailing zeros and a bare point removed, "-" in front
// for a negative value that does not round to zero: decimalText(-12.50, 3) is "-12.5".
std::string decimalText(double value, int decimals);
// As decimalText, but a longitude that prints as "180" is written "-180".
std::string lonDecimalText(double value, int decimals);

// Degrees as radians (degrees / 57.295779513082) fixed to `decimals` decimals.
std::string radiansText(double degrees, int decimals = 12);

// One coordinate from a route file: "DDD MM.mm H" (degrees of one to three digits, whitespace,
// minutes of one or two digits with optional decimals, a hemisphere letter of either case) or a
// signed decimal with an optional letter ("S"/"W" force a negative value). None for anything
// else, for minutes of 60 or more, and for a value beyond ±540° (kMaxLonDeg).
std::optional<double> parseFileCoordinate(std::string_view text);

// ---- Numbers, distances and speeds -------------------------------------------------------------

// value fixed to `decimals` decimals (0…17), halves up in magnitude, no "-" on a value that rounds
// to zero, no digit grouping. A half is recognised within a millionth of the last digit's unit,
// which absorbs the binary error that degree ↔ minute arithmetic leaves, and is far below any
// digit shown.
std::string fixedText(double value, int decimals);

// The user's unit of distance (the settings field `units`): "km" or anything else for nm.
enum class DistanceUnit { Nm, Km };
DistanceUnit distanceUnitOf(std::string_view setting);

// The locale's digit grouping of whole numbers: "," for English, "" for none.
struct DigitGrouping {
  std::string separator = ",";
};

// Distance in the user's unit, rounded to a whole number and grouped: "1,234 nm", "2,285 km".
std::string distanceText(double nm, DistanceUnit unit, const DigitGrouping& grouping = {});

// Speed in the user's unit: "12.5 kn", "8.50 kn", "23.2 km/h" (one decimal from 10 up, two below).
std::string speedText(double kn, DistanceUnit unit);

}  // namespace korvanta::geo
