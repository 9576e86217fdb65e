#include "ports_document.hpp"

#include "graph_document.hpp"
#include "json_text.hpp"

namespace korvanta::databuild {
namespace {

void field(std::string& out, const char* name) {
  out += ",\"";
  out += name;
  out += "\":";
}

void textField(std::string& out, const char* name, const std::string& value) {
  if (value.empty()) return;
  field(out, name);
  appendJsonString(out, value);
}

}  // namespace

std::string writePortsDocument(const std::vector<PortEntry>& ports) {
  std::string out = "[";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const PortEntry& p = ports[i];
    const PortRecord& r = p.record;
    out += i ? ",\n{\"id\":" : "\n{\"id\":";
    appendJsonString(out, r.id);
    textField(out, "name", r.name);
    field(out, "lat");
    appendFixed(out, r.lat, kPositionDecimals);
    field(out, "lon");
    appendFixed(out, r.lon, kPositionDecimals);
    textField(out, "locode", r.locode);
    textField(out, "country", r.country);
    textField(out, "size", r.size);
    if (r.depthM) {
      field(out, "depthM");
      appendFixed(out, *r.depthM, 1);
    }
    textField(out, "maxVessel", r.maxVessel);
    if (!r.restrict.empty()) {
      field(out, "restrict");
      out += '[';
      for (std::size_t k = 0; k < r.restrict.size(); ++k) {
        if (k) out += ',';
        appendJsonString(out, r.restrict[k]);
      }
      out += ']';
    }
    textField(out, "node", p.node);
    if (p.laneEnd) {
      field(out, "laneEnd");
      out += '[';
      appendFixed(out, p.laneEnd->lat, kPositionDecimals);
      out += ',';
      appendFixed(out, p.laneEnd->lon, kPositionDecimals);
      out += ']';
    }
    textField(out, "cutoff", p.cutoff);
    textField(out, "tz", p.tz);
    out += '}';
  }
  out += "\n]\n";
  return out;
}

}  // namespace korvanta::databuild
