// File names of route exports: the default name from the user's pattern, and the "plain" rule
// that makes a caller-supplied name safe for every file system.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace korvanta::exchange {

inline constexpr std::string_view kNameChangedWhy = "Characters a file name cannot hold were changed";
inline constexpr std::size_t kPlainNameChars = 100;

struct NameParts {
  std::string from;    // first stop's name
  std::string to;      // last stop's name
  std::string vessel;  // vessel.name
  std::string date;    // today, UTC, YYYY-MM-DD
};

// The pattern with {from} {to} {vessel} {date} replaced, then sanitised: ASCII-folded, a dash with
// only white space between it and the dashes either side of it (an empty placeholder's trace)
// collapsed into " - ", white space runs made one space, \ / : * ? " < > | made "-", leading and
// trailing white space, dots and dashes removed. Falls back to "{from} - {to}", then "route".
// No extension.
std::string defaultBaseName(std::string_view pattern, const NameParts& parts);

// The base name with its extension; without an extension the dots become "_".
std::string withExtension(std::string base, std::string_view ext);

struct PlainName {
  std::string name;  // without extension; empty when nothing usable was left
  std::string why;   // kNameChangedWhy when the name differs from the folded input
};
// The "plain" rule for a caller-supplied name (ASCII-folded, forbidden characters made "-",
// white space runs of two or more made one space, trimmed of white space, dots and dashes,
// cut to 100 characters, trailing spaces and dots removed).
PlainName plainFileName(std::string_view name);

// ---- JRC route files ----
// An older JRC ECDIS loads a route only from a file name of at most 8 letters, digits or dashes.

inline constexpr std::string_view kJrcRouteNameWhy =
    "An older JRC ECDIS (JAN-701B / 901B / 2000) loads a route only when its file name is at most 8 letters, "
    "digits or dashes";
inline constexpr std::size_t kJrcNameChars = 8;
inline constexpr int kJrcSuffixes = 35;  // none, "2" … "9", "A" … "Z"

// The formats whose files follow the JRC naming rules.
bool jrcNamed(std::string_view formatId);

// A caller-supplied name under the JRC rule: letters, digits and dashes only, repeated dashes
// made one, leading dashes dropped, cut to 8, trailing dashes dropped. Empty: the letters and
// digits of `fallback` (cut to 8), then "FILE".
PlainName jrcFileName(std::string_view name, std::string_view fallback);

// The three characters that stand for a stop in a default JRC name: "POS" for a free position,
// else the last three of the port's UN/LOCODE, else the first three letters or digits of its
// name in upper case, else "PRT".
std::string jrcStopCode(bool freePosition, std::string_view locode, std::string_view name);

// The default name: "{A}-{B}" (the key of the per-name save counter) with the counter's suffix.
std::string jrcDefaultName(std::string_view key, int saves);

}  // namespace korvanta::exchange
