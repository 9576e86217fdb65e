// Position text: the free-text reader with every message, the entry parts and their checks,
// the display and route-file formats with their carries, and halves that must round up.
#include "geo/coord_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvanta::geo {
namespace {

constexpr const char* kUnreadable = "Can't read that position. Try 14°35.2'N 120°59.8'E or 14.5867, 120.9978";
constexpr double kManila = 14 + 35.2 / 60;
constexpr double kManilaLon = 120 + 59.8 / 60;

// ---- parsePosition ----

struct Accepted {
  const char* text;
  double lat;
  double lon;
};

TEST(ParsePosition, ReadsEveryAcceptedForm) {
  const Accepted cases[] = {
      {"14°35.2'N 120°59.8'E", kManila, kManilaLon},
      {"N 14 35.2 E 120 59.8", kManila, kManilaLon},
      {"120°59.8'E, 14°35.2'N", kManila, kManilaLon},
      {"14.5867, 120.9978", 14.5867, 120.9978},
      {"14.5867 120.9978", 14.5867, 120.9978},
      {"−33.9 151.2", -33.9, 151.2},
      {"14 35 12N 120 59 48E", kManila, kManilaLon},
      {"14 35.2 120 59.8", kManila, kManilaLon},
      {"12-30.5N 10E", 12 + 30.5 / 60, 10},
      {"14 35.2 N 120 59.8 E", kManila, kManilaLon},
      {"−14.5 −120.5", -14.5, -120.5},
      // Typographic marks, quotes and dashes as pasted from other programs.
      {"14º 35.2′ N, 120˚ 59.8’ E", kManila, kManilaLon},
      {"14°35‘12″N 120°59´48”E", kManila, kManilaLon},
      {"14°35`12“N 120°59'48\"E", kManila, kManilaLon},
      {"14°35'12''N 120°59′48′′E", kManila, kManilaLon},
      {"–33.9, —151.2", -33.9, -151.2},
      {"14d35.2m n 120d59.8m e", kManila, kManilaLon},
      {"\u00a014.5867,\u202f120.9978\t", 14.5867, 120.9978},
      // Prefix and suffix styles, swapped order, southern and western letters.
      {"S 33 51.4 W 70 30", -(33 + 51.4 / 60), -70.5},
      {"W 70 30 S 33 51.4", -(33 + 51.4 / 60), -70.5},
      {"70°30'W 33°51.4'S", -(33 + 51.4 / 60), -70.5},
      // Splits of one group without letters: degree mark, then minus sign, then halves.
      {"14°35.2' 120°59.8'", kManila, kManilaLon},
      {"14 35.2 -120 59.8", kManila, -kManilaLon},
      {"14°35.2 120 59.8", kManila, kManilaLon},
      {"14 35 12 120 59 48", kManila, kManilaLon},
      {"14 35.2; 120 59.8", kManila, kManilaLon},
      {"14.5867/120.9978", 14.5867, 120.9978},
      {".5 +.25", 0.5, 0.25},
      // Limits: ±90, ±180, and −180 returned as 180.
      {"90N 180E", 90, 180},
      {"90S 0E", -90, 0},
      {"10N 180W", 10, 180},
      {"0 -180", 0, 180},
      {"-90 -179.999999", -90, -179.999999},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedPosition p = parsePosition(c.text);
    ASSERT_TRUE(p.ok) << p.msg;
    EXPECT_NEAR(p.lat, c.lat, 1e-12);
    EXPECT_NEAR(p.lon, c.lon, 1e-12);
    EXPECT_TRUE(p.msg.empty());
  }
}

TEST(ParsePosition, MinusZeroReadsAsZero) {
  const ParsedPosition p = parsePosition("-0 -0");
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(std::signbit(p.lat));
  EXPECT_FALSE(std::signbit(p.lon));
}

struct Refused {
  const char* text;
  const char* msg;
};

TEST(ParsePosition, RefusesWithTheRightMessage) {
  const Refused cases[] = {
      {"", "Enter a position"},
      {" \t\u00a0 ", "Enter a position"},
      {"12N", "Give both hemispheres: N or S, and E or W"},
      {"12 30N 10", "Give both hemispheres: N or S, and E or W"},
      {"12", "Give both latitude and longitude"},
      {"12°", "Give both latitude and longitude"},
      {"12°30'", kUnreadable},  // halves: 30' would open the longitude
      {"N 12 E", "Give both latitude and longitude"},
      {"12N E", "Give both latitude and longitude"},
      {"12N 10S", "Use N or S for latitude and E or W for longitude"},
      {"12E 10W", "Use N or S for latitude and E or W for longitude"},
      {"12°61'N 10°E", "Minutes must be under 60"},
      {"12 60, 0", "Minutes must be under 60"},
      {"12N 10 60E", "Minutes must be under 60"},
      {"12°30'60\"N 10°E", "Seconds must be under 60"},
      {"-12N 10E", "Use a minus sign or N/S/E/W, not both"},
      {"−12N 10E", "Use a minus sign or N/S/E/W, not both"},
      {"12N -10E", "Use a minus sign or N/S/E/W, not both"},
      {"95N 10E", "Latitude must be 0–90°"},
      {"90 30 N 10 E", "Latitude must be 0–90°"},
      {"-91, 0", "Latitude must be 0–90°"},
      {"10N 181E", "Longitude must be 0–180°"},
      {"0 -180.5", "Longitude must be 0–180°"},
      {"0 99999999999999999999999", "Longitude must be 0–180°"},
      // Unreadable.
      {"12.5 30 N 10 E", kUnreadable},  // fractional degrees followed by minutes
      {"abc", kUnreadable},
      {"12N 10E 5S", kUnreadable},        // three letters
      {"12N 10E 5", kUnreadable},         // numbers after the last letter
      {"N E 12 10", kUnreadable},         // a letter opening no numbers
      {"14 35 120", kUnreadable},         // odd count, nothing to split on
      {"12, 30, 40", kUnreadable},        // three groups
      {"N 1 2 3 4 E 5", kUnreadable},     // four numbers in a group
      {"12' 30 N 10 E", kUnreadable},     // first number marked as minutes
      {"12 30° N 10 E", kUnreadable},     // second number marked as degrees
      {"12°° 10", kUnreadable},           // a number marked twice
      {"° 12 10", kUnreadable},           // a mark with no number
      {"12, ° 10", kUnreadable},          // a mark after a separator
      {"12 -30 N 10 E", kUnreadable},     // a minus on the minutes
      {"12--30 N 10 E", kUnreadable},     // only one dash is dropped
      {"+ 12 10", kUnreadable},           // a sign with no number
      {"12. 10", kUnreadable},            // a point with no digits
      {"12 10 X", kUnreadable},
      {"12 10 ±", kUnreadable},
      {"12 \xff 10", kUnreadable},        // malformed UTF-8
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedPosition p = parsePosition(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.msg, c.msg);
  }
}

// ---- Degree/minute parts ----

DMParts parts(const char* latD, const char* latM, const char* lonD, const char* lonM, const char* ns = "N",
              const char* ew = "E") {
  return {ns, latD, latM, ew, lonD, lonM};
}

TEST(DMParts, FieldChecks) {
  struct Case {
    DMField field;
    DMParts p;
    std::optional<std::string> msg;
  };
  const std::string latDeg = "Latitude degrees must be 0–90";
  const std::string lonDeg = "Longitude degrees must be 0–180";
  const std::string latMin = "Latitude minutes must be 0–59.99 (up to two decimals)";
  const std::string lonMin = "Longitude minutes must be 0–59.99 (up to two decimals)";
  const Case cases[] = {
      {DMField::LatD, parts("", "", "", ""), std::nullopt},
      {DMField::LatD, parts("  ", "", "", ""), std::nullopt},
      {DMField::LatD, parts("90", "", "", ""), std::nullopt},
      {DMField::LatD, parts("090", "", "", ""), std::nullopt},
      {DMField::LatD, parts("91", "", "", ""), latDeg},
      {DMField::LatD, parts("9a", "", "", ""), latDeg},
      {DMField::LatD, parts("-9", "", "", ""), latDeg},
      {DMField::LatD, parts("1.5", "", "", ""), latDeg},
      {DMField::LatD, parts("0012", "", "", ""), latDeg},
      {DMField::LonD, parts("", "", "180", ""), std::nullopt},
      {DMField::LonD, parts("", "", "181", ""), lonDeg},
      {DMField::LatM, parts("", "0", "", ""), std::nullopt},
      {DMField::LatM, parts("", "59.99", "", ""), std::nullopt},
      {DMField::LatM, parts("", "59,99", "", ""), std::nullopt},
      {DMField::LatM, parts("", "5.", "", ""), std::nullopt},
      {DMField::LatM, parts("", "60", "", ""), latMin},
      {DMField::LatM, parts("", "59.999", "", ""), latMin},
      {DMField::LatM, parts("", "123", "", ""), latMin},
      {DMField::LatM, parts("", ".5", "", ""), latMin},
      {DMField::LatM, parts("", "5,5,5", "", ""), latMin},
      {DMField::LatM, parts("", "5.5.", "", ""), latMin},
      {DMField::LatM, parts("90", "0.5", "", ""), "At 90° latitude, minutes must be 0"},
      {DMField::LatM, parts("90", "0.00", "", ""), std::nullopt},
      {DMField::LatM, parts("90", "59.999", "", ""), latMin},
      {DMField::LatM, parts("91", "30", "", ""), std::nullopt},  // the degrees carry their own message
      {DMField::LonM, parts("", "", "", "60"), lonMin},
      {DMField::LonM, parts("", "", "180", "1"), "At 180° longitude, minutes must be 0"},
      {DMField::LonM, parts("", "", "179", "59.99"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(dmFieldKey(c.field)) + " " + c.p.latD + "|" + c.p.latM + "|" + c.p.lonD + "|" + c.p.lonM);
    EXPECT_EQ(checkDMField(c.field, c.p), c.msg);
  }
}

TEST(DMParts, ReadReportsTheFirstFaultThenTheFirstBlank) {
  struct Case {
    DMParts p;
    DMField key;
    const char* msg;
  };
  const Case cases[] = {
      {parts("91", "60", "181", "60"), DMField::LatD, "Latitude degrees must be 0–90"},
      {parts("", "60", "181", ""), DMField::LatM, "Latitude minutes must be 0–59.99 (up to two decimals)"},
      {parts("", "", "181", "60"), DMField::LonD, "Longitude degrees must be 0–180"},
      {parts("", "", "", "75"), DMField::LonM, "Longitude minutes must be 0–59.99 (up to two decimals)"},
      {parts("", "", "", ""), DMField::LatD, "Enter the latitude degrees"},
      {parts("12", "", "", ""), DMField::LatM, "Enter the latitude minutes (0 if none)"},
      {parts("12", "0", "", "5"), DMField::LonD, "Enter the longitude degrees"},
      {parts("12", "0", "10", " "), DMField::LonM, "Enter the longitude minutes (0 if none)"},
  };
  for (const Case& c : cases) {
    const DMRead r = readDMParts(c.p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.key, c.key) << c.msg;
    EXPECT_EQ(r.msg, c.msg);
  }
}

TEST(DMParts, ReadGivesSignedDegrees) {
  DMRead r = readDMParts(parts("14", "35,2", "120", "59.8"));
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(r.lat, kManila, 1e-12);
  EXPECT_NEAR(r.lon, kManilaLon, 1e-12);

  r = readDMParts(parts(" 33", "51.4 ", "70", "30", " s", "W"));
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(r.lat, -(33 + 51.4 / 60), 1e-12);
  EXPECT_NEAR(r.lon, -70.5, 1e-12);

  r = readDMParts(parts("0", "0", "180", "0", "S", "W"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.lon, 180.0);
  EXPECT_FALSE(std::signbit(r.lat));
}

TEST(DMParts, EmptyMeansAllFourNumbersBlank) {
  EXPECT_TRUE(dmPartsEmpty(parts("", " ", "", "\t", "S", "W")));
  EXPECT_FALSE(dmPartsEmpty(parts("", "", "", "0")));
  EXPECT_FALSE(dmPartsEmpty(parts("1", "", "", "")));
}

TEST(DMParts, PartsOfAPosition) {
  struct Case {
    double lat, lon;
    DMParts want;
  };
  const Case cases[] = {
      {14.586667, 120.996667, parts("14", "35.20", "120", "59.80")},
      {-33.8568, -70.5, parts("33", "51.41", "70", "30.00", "S", "W")},
      {-0.000001, -0.00008, parts("0", "0.00", "0", "0.00")},  // negatives that round to 0°00.00
      {-0.0001, 0, parts("0", "0.01", "0", "0.00", "S", "E")},
      {-33.999999, 179.9999999, parts("34", "0.00", "180", "0.00", "S", "E")},  // carries
  };
  for (const Case& c : cases) {
    const DMParts p = dmPartsOf(c.lat, c.lon);
    EXPECT_EQ(p.ns + p.latD + "|" + p.latM + p.ew + p.lonD + "|" + p.lonM,
              c.want.ns + c.want.latD + "|" + c.want.latM + c.want.ew + c.want.lonD + "|" + c.want.lonM);
  }
}

// What the form relies on: parts typed with two-decimal minutes read back to the same parts
// and the same formatDM, so an unchanged position is recognised as unchanged.
TEST(DMParts, TypedPartsSurviveTheRoundTrip) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> latDeg(0, 89), lonDeg(0, 179), hundredths(0, 5999), coin(0, 1);
  for (int i = 0; i < 20000; ++i) {
    const int lm = hundredths(rng), om = hundredths(rng);
    DMParts in;
    in.ns = coin(rng) ? "S" : "N";
    in.ew = coin(rng) ? "W" : "E";
    in.latD = std::to_string(latDeg(rng));
    in.lonD = std::to_string(lonDeg(rng));
    in.latM = std::to_string(lm / 100) + "." + (lm % 100 < 10 ? "0" : "") + std::to_string(lm % 100);
    in.lonM = std::to_string(om / 100) + "." + (om % 100 < 10 ? "0" : "") + std::to_string(om % 100);
    if (in.latD == "0" && lm == 0) in.ns = "N";
    if (in.lonD == "0" && om == 0) in.ew = "E";
    const DMRead r = readDMParts(in);
    ASSERT_TRUE(r.ok);
    const DMParts out = dmPartsOf(r.lat, r.lon);
    ASSERT_EQ(out.ns + out.latD + " " + out.latM + out.ew + out.lonD + " " + out.lonM,
              in.ns + in.latD + " " + in.latM + in.ew + in.lonD + " " + in.lonM);
    const ParsedPosition typed = parsePosition(formatDM(r.lat, r.lon));
    ASSERT_TRUE(typed.ok);
    ASSERT_EQ(formatDM(typed.lat, typed.lon), formatDM(r.lat, r.lon));
  }
}

// ---- Rounding ----

// Minutes meant as an exact half of 0.01 come through degrees with a last-bit error either way;
// about half of them would round down on the binary value. They must all round up.
TEST(SplitDM, HalvesOfAHundredthRoundUpWhateverTheBinaryError) {
  for (int d = 0; d <= 179; d += 7) {
    for (int k = 0; k < 6000; ++k) {
      const double minutes = k / 100.0 + 0.005;
      const SplitDM s = splitDM(d + minutes / 60);
      const int want = k + 1;
      ASSERT_EQ(s.d * 6000 + static_cast<int>(std::lround(s.m * 100)), d * 6000 + want) << d << " " << minutes;
    }
  }
  EXPECT_EQ(formatDM(10 + 0.125 / 60, 0.035 / 60), "10°00.13'N 0°00.04'E");
}

TEST(SplitDM, CarriesIntoTheDegrees) {
  const SplitDM a = splitDM(45.99999);
  EXPECT_EQ(a.d, 46);
  EXPECT_EQ(a.m, 0);
  const SplitDM b = splitDM(-14.586667);
  EXPECT_EQ(b.d, 14);
  EXPECT_DOUBLE_EQ(b.m, 35.2);
  const SplitDM c = splitDM(0.999916);  // 59.99496′ rounds down
  EXPECT_EQ(c.d, 0);
  EXPECT_DOUBLE_EQ(c.m, 59.99);
}

TEST(FixedText, HalvesUpAndNoNegativeZero) {
  struct Case {
    double v;
    int n;
    const char* want;
  };
  const Case cases[] = {
      {0.125, 2, "0.13"},     // exact binary half
      {1.005, 2, "1.01"},     // binary just below the half
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},        // halves go up in magnitude
      {-0.00001, 4, "0.0000"},
      {-0.0, 2, "0.00"},
      {-0.00005, 4, "-0.0001"},
      {14.5867, 4, "14.5867"},
      {1e20, 2, "100000000000000000000.00"},  // beyond exact units: printed as is
      {123.456, 0, "123"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixedText(c.v, c.n), c.want) << c.v << " " << c.n;
}

// ---- Display and naming ----

TEST(FormatDM, CompactText) {
  EXPECT_EQ(formatDM(14.586667, 120.996667), "14°35.20'N 120°59.80'E");
  EXPECT_EQ(formatDM(-0.000001, 0), "0°00.00'N 0°00.00'E");
  EXPECT_EQ(formatDM(-33.8568, -70.5), "33°51.41'S 70°30.00'W");
  EXPECT_EQ(formatDM(59.999999, -179.9999999), "60°00.00'N 180°00.00'W");
  EXPECT_EQ(formatDM(5.1, -0.0001), "5°06.00'N 0°00.01'W");
  EXPECT_EQ(formatDecimal(14.586667, 120.996667), "14.5867, 120.9967");
  EXPECT_EQ(formatDecimal(14.5867, 120.9978), "14.5867, 120.9978");
  EXPECT_EQ(formatDecimal(-33.9, -0.00001), "-33.9000, 0.0000");
}

TEST(PositionText, EveryFormatWithItsCarries) {
  struct Case {
    double lat, lon;
    CoordFormat f;
    const char* want;
  };
  const Case cases[] = {
      {1.2897, 103.8501, CoordFormat::Dm, "01° 17.4′ N 103° 51.0′ E"},
      {1.2897, 103.8501, CoordFormat::Dms, "01° 17′ 23″ N 103° 51′ 00″ E"},
      {1.2897, 103.8501, CoordFormat::Dec, "01.2897° N 103.8501° E"},
      {14.586667, 120.996667, CoordFormat::Dm, "14° 35.2′ N 120° 59.8′ E"},
      {-33.8568, -5.5, CoordFormat::Dm, "33° 51.4′ S 005° 30.0′ W"},
      {-33.8568, -5.5, CoordFormat::Dms, "33° 51′ 24″ S 005° 30′ 00″ W"},
      {-33.8568, -5.5, CoordFormat::Dec, "33.8568° S 005.5000° W"},
      {45.99999, 0, CoordFormat::Dm, "46° 00.0′ N 000° 00.0′ E"},          // minutes carry
      {45.99999, 179.99999, CoordFormat::Dms, "46° 00′ 00″ N 180° 00′ 00″ E"},
      {10 + 30.0 / 60 + 59.6 / 3600, 0, CoordFormat::Dms, "10° 31′ 00″ N 000° 00′ 00″ E"},  // seconds carry
      {10 + 59.0 / 60 + 59.5 / 3600, 0, CoordFormat::Dms, "11° 00′ 00″ N 000° 00′ 00″ E"},  // both carry
      {10.0025, 0, CoordFormat::Dm, "10° 00.2′ N 000° 00.0′ E"},           // 0.15′ rounds up
      {89.99999, -179.99999, CoordFormat::Dec, "90.0000° N 180.0000° W"},
      {-0.0, 0, CoordFormat::Dm, "00° 00.0′ N 000° 00.0′ E"},
  };
  for (const Case& c : cases) EXPECT_EQ(positionText(c.lat, c.lon, c.f), c.want);
  EXPECT_EQ(positionText(1.2897, 103.8501, CoordFormat::Dm, "\n"), "01° 17.4′ N\n103° 51.0′ E");
  EXPECT_EQ(coordFormatOf("dms"), CoordFormat::Dms);
  EXPECT_EQ(coordFormatOf("dec"), CoordFormat::Dec);
  EXPECT_EQ(coordFormatOf("dm"), CoordFormat::Dm);
  EXPECT_EQ(coordFormatOf("other"), CoordFormat::Dm);
}

// Displayed and named positions pasted back into the reader give the position they show.
TEST(PositionText, EveryDisplayedFormReadsBack) {
  std::mt19937 rng(8675309);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-179.99, 179.99);  // ±180 is its own case
  struct Form {
    CoordFormat f;
    double tolDeg;
  };
  const Form forms[] = {{CoordFormat::Dm, 0.05 / 60 + 1e-9}, {CoordFormat::Dms, 0.5 / 3600 + 1e-9},
                        {CoordFormat::Dec, 0.00005 + 1e-9}};
  for (int i = 0; i < 2000; ++i) {
    const double a = lat(rng), b = lon(rng);
    for (const Form& form : forms) {
      const std::string text = positionText(a, b, form.f);
      const ParsedPosition p = parsePosition(text);
      ASSERT_TRUE(p.ok) << text << ": " << p.msg;
      EXPECT_NEAR(p.lat, a, form.tolDeg) << text;
      EXPECT_NEAR(p.lon, b, form.tolDeg) << text;
    }
    const ParsedPosition named = parsePosition(formatDM(a, b));
    ASSERT_TRUE(named.ok);
    EXPECT_EQ(formatDM(named.lat, named.lon), formatDM(a, b));
  }
}

TEST(WaypointName, OneDecimalAndLetters) {
  EXPECT_EQ(waypointName(14.586667, 120.996667), "Waypoint 14.6°N 121.0°E");
  EXPECT_EQ(waypointName(-33.85, -70.25), "Waypoint 33.9°S 70.3°W");
  EXPECT_EQ(waypointName(0, -0.0), "Waypoint 0.0°N 0.0°E");
}

// ---- Route-file texts ----

TEST(RouteFileText, SplitDegMinAndDegMinText) {
  const DegMin a = splitDegMin(59.999995, true, 3);
  EXPECT_EQ(a.deg, 60);
  EXPECT_EQ(a.min, 0);
  EXPECT_EQ(a.hemi, 'N');
  const DegMin b = splitDegMin(-59.99999, false, 3);
  EXPECT_EQ(b.deg, 59);
  EXPECT_NEAR(b.min, 59.9994, 1e-9);
  EXPECT_EQ(b.hemi, 'W');
  EXPECT_EQ(splitDegMin(-0.5, true).hemi, 'S');
  EXPECT_EQ(splitDegMin(59.9999, true, 1).deg, 60);

  EXPECT_EQ(degMinText(-33.8568, true), "33 51.408 S");
  EXPECT_EQ(degMinText(59.999995, true), "60 00.000 N");
  EXPECT_EQ(degMinText(59.99999, true), "59 59.999 N");
  EXPECT_EQ(degMinText(5.5, false), "005 30.000 E");
  EXPECT_EQ(degMinText(-179.9999999, false), "180 00.000 W");
  EXPECT_EQ(degMinText(-33.8568, true, {.degDigits = 2, .minDp = 2, .sep = "°", .hemiSep = "'"}), "33°51.41'S");
  EXPECT_EQ(degMinText(7.25, false, {.degDigits = 0, .minDp = 0, .sep = "-", .hemiSep = ""}), "7-15E");
  DegMinOptions oneDecimal;
  oneDecimal.minDp = 1;
  EXPECT_EQ(degMinText(7.999, false, oneDecimal), "007 59.9 E");
  EXPECT_EQ(degMinText(7.9999, false, oneDecimal), "008 00.0 E");
}

TEST(RouteFileText, DegMinToDecimal) {
  EXPECT_NEAR(degMinToDecimal(33, 51.408, " s "), -33.8568, 1e-12);
  EXPECT_NEAR(degMinToDecimal(-33, -30, "N"), 33.5, 1e-12);
  EXPECT_NEAR(degMinToDecimal(10, 30, "w"), -10.5, 1e-12);
  EXPECT_NEAR(degMinToDecimal(10, 30, ""), 10.5, 1e-12);
}

TEST(RouteFileText, DecimalAndRadians) {
  EXPECT_EQ(decimalText(12.5, 3), "12.5");
  EXPECT_EQ(decimalText(12.0, 3), "12");
  EXPECT_EQ(decimalText(-12.5, 1), "-12.5");
  EXPECT_EQ(decimalText(-0.00001, 3), "0");
  EXPECT_EQ(decimalText(0.000001, 6), "0.000001");
  EXPECT_EQ(decimalText(1.005, 2), "1.01");
  EXPECT_EQ(decimalText(100, 0), "100");
  EXPECT_EQ(lonDecimalText(180, 4), "-180");
  EXPECT_EQ(lonDecimalText(179.99999, 4), "-180");
  EXPECT_EQ(lonDecimalText(-180, 4), "-180");
  EXPECT_EQ(lonDecimalText(120.5, 1), "120.5");
  EXPECT_EQ(lonDecimalText(18, 4), "18");
  EXPECT_EQ(radiansText(180), "3.141592653590");
  EXPECT_EQ(radiansText(90, 6), "1.570796");
  EXPECT_EQ(radiansText(-45, 4), "-0.7854");
  EXPECT_EQ(radiansText(-0.0), "0.000000000000");
}

TEST(RouteFileText, ParseFileCoordinate) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"12 30.5 N", 12 + 30.5 / 60},
      {"012 30.5N", 12 + 30.5 / 60},
      {" 12 30.5 s ", -(12 + 30.5 / 60)},
      {"123 05.25 W", -(123 + 5.25 / 60)},
      {"123\t5 e", 123 + 5.0 / 60},
      {"12 59.99 E", 12 + 59.99 / 60},
      {"12 60 N", std::nullopt},
      {"12 60.0 N", std::nullopt},
      {"12 30.5", std::nullopt},
      {"1234 30 N", std::nullopt},
      {"12 123 N", std::nullopt},
      {"12 30.5 N extra", std::nullopt},
      {"-12.5", -12.5},
      {"+12.5", 12.5},
      {"12.5S", -12.5},
      {" 12.5 w ", -12.5},
      {"-12.5 N", -12.5},
      {"12.5 E", 12.5},
      {"12.", 12.0},
      {"-.5", -0.5},
      {"12.5 X", std::nullopt},
      {"12.5 NS", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"N", std::nullopt},
      // No coordinate lies beyond the widest longitude a position may carry.
      {"540", 540.0},
      {"-540 W", -540.0},
      {"540.0001", std::nullopt},
      {"100000000000000000000", std::nullopt},
      {"-1e300", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> got = parseFileCoordinate(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-12);
    }
  }
}

// ---- Distances and speeds ----

TEST(DistanceText, UnitRoundingAndGrouping) {
  const DigitGrouping english;
  const DigitGrouping none{""};
  const DigitGrouping french{"\u202f"};
  EXPECT_EQ(distanceText(1234.4, DistanceUnit::Nm, english), "1,234 nm");
  EXPECT_EQ(distanceText(1234.5, DistanceUnit::Nm, english), "1,235 nm");
  EXPECT_EQ(distanceText(999.6, DistanceUnit::Nm, english), "1,000 nm");
  EXPECT_EQ(distanceText(1000, DistanceUnit::Km, english), "1,852 km");
  EXPECT_EQ(distanceText(0.4, DistanceUnit::Nm, english), "0 nm");
  EXPECT_EQ(distanceText(-0.2, DistanceUnit::Km, english), "0 km");
  EXPECT_EQ(distanceText(123, DistanceUnit::Nm, english), "123 nm");
  EXPECT_EQ(distanceText(1234567, DistanceUnit::Nm, none), "1234567 nm");
  EXPECT_EQ(distanceText(1234567, DistanceUnit::Nm, french), "1\u202f234\u202f567 nm");
  EXPECT_EQ(distanceUnitOf("km"), DistanceUnit::Km);
  EXPECT_EQ(distanceUnitOf("miles"), DistanceUnit::Nm);
}

TEST(SpeedText, UnitAndDecimals) {
  EXPECT_EQ(speedText(12.345, DistanceUnit::Nm), "12.3 kn");
  EXPECT_EQ(speedText(8.5, DistanceUnit::Nm), "8.50 kn");
  EXPECT_EQ(speedText(9.996, DistanceUnit::Nm), "10.0 kn");
  EXPECT_EQ(speedText(10, DistanceUnit::Km), "18.5 km/h");
  EXPECT_EQ(speedText(5, DistanceUnit::Km), "9.26 km/h");
}

}  // namespace
}  // namespace korvanta::geo
