// The operating system's IANA time-zone database (/usr/share/zoneinfo, read by HowardHinnant's
// date library built with USE_OS_TZDB) as the core's TzDatabase. Native programs only: the
// WebAssembly build asks the browser instead.
#pragma once

#include <memory>

#include "zones/tz_database.hpp"

namespace korvanta::tzdb {

std::shared_ptr<const zones::TzDatabase> osTzDatabase();

// Installs osTzDatabase() for the zone functions (zones::installTzDatabase).
void installOsTzDatabase();

}  // namespace korvanta::tzdb
