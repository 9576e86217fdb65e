#include "exchange/text_formats.hpp"

#include "exchange/ascii_fold.hpp"
#include "exchange/text_writers.hpp"

namespace korvanta::exchange {

std::optional<std::string> writeTextRoute(std::string_view formatId, const ExportRoute& route, std::int64_t nowMs) {
  using namespace text;
  ExportRoute r = route;
  r.name = asciiFold(r.name);
  for (ExportWaypoint& w : r.wpts) w.name = asciiFold(w.name);
  if (formatId == "furuno") return writeFurunoList(r, FurunoList::Furuno);
  if (formatId == "ascii") return writeFurunoList(r, FurunoList::Ascii);
  if (formatId == "asciiAsym") return writeFurunoList(r, FurunoList::AsciiAsym);
  if (formatId == "csv") return writeCsvPosition(r, nowMs);
  if (formatId == "spreadsheet") return writeSpreadsheet(r);
  if (formatId == "admiralty") return writeAdmiralty(r);
  if (formatId == "eglobeCb") return writeEglobeCb(r);
  if (formatId == "chartPilot") return writeChartPilot(r, nowMs);
  if (formatId == "totem") return writeTotem(r);
  if (formatId == "jrcCsv") return writeJrcCsv(r);
  if (formatId == "raytheonCvt") return writeNaviSailorCvt(r);
  if (formatId == "rut") return writeKongsbergRut(r, nowMs);
  if (formatId == "mecysTxt") return writeMecysTxt(r, nowMs);
  if (formatId == "sam") return writeSamAtlas(r, nowMs);
  if (formatId == "simradNavtor") return writeNavtorJson(r);
  return std::nullopt;
}

}  // namespace korvanta::exchange
