// The graph data set reader: an event handler over a streaming JSON parser that fills the
// document form or the table form directly, keeping the order of the text. The data set is
// megabytes read at start-up, so the events come from RapidJSON's reader (several times faster
// than the general reader, numbers read to the nearest double all the same).
#include "engine/graph_loader.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace korvanta::engine {
namespace {

using json = nlohmann::json;

// Largest magnitude at which every integer is exactly representable in a double.
constexpr double kMaxExactInteger = 9007199254740992.0;

// Wraps a field name or key in double quotes for error messages; quotes inside are not escaped.
std::string inQuotes(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  out.append(s);
  out.push_back('"');
  return out;
}

// The top-level fields of either form; anything else is skipped.
constexpr std::string_view kKnownFields[] = {"nodes", "edges", "oneway", "passages", "passageLoc", "ids", "names",
                                             "lat", "lon", "nm", "endA", "endB", "passA", "passB", "passN"};

// Returns the kKnownFields entry rather than the key itself. The view must outlive key_, which the
// next key overwrites, because fields and Frame::field keep these views.
std::optional<std::string_view> knownField(std::string_view key) {
  for (const std::string_view k : kKnownFields) {
    if (k == key) return k;
  }
  return std::nullopt;
}

// These three known fields must be objects and every other known field a list; this only words the
// error for a scalar at top level.
bool isObjectField(std::string_view field) {
  return field == "nodes" || field == "passages" || field == "passageLoc";
}

// One parse event's value, as far as the graph cares.
struct Scalar {
  enum class Kind { Null, Bool, Number, String } kind = Kind::Null;
  double number = 0;
  bool integral = false;  // a number with no fractional part (written as an integer or not)
  // Points at the event's own string so the handler can move the text out; valid only during that
  // event.
  std::string* text = nullptr;
};

// Handler for both parsers' event interfaces. It keeps one frame per open container and routes
// each scalar and container by the innermost frame's context. The first failure is kept in error,
// and a false return stops the parser.
class GraphEvents {
 public:
  LaneGraphData doc;
  GraphTables tables;
  std::set<std::string_view> fields;  // known top-level fields seen
  std::string error;

  // --- the events, as nlohmann's streaming parser names them ---
  bool null() { return scalar({}); }
  bool boolean(bool) { return scalar({Scalar::Kind::Bool}); }
  bool number_integer(json::number_integer_t v) {
    return scalar({Scalar::Kind::Number, static_cast<double>(v), true});
  }
  bool number_unsigned(json::number_unsigned_t v) {
    return scalar({Scalar::Kind::Number, static_cast<double>(v), true});
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    // A number written as a float, such as 3.0, still counts as integral, so it is accepted where
    // a whole number is wanted.
    return scalar({Scalar::Kind::Number, v, std::floor(v) == v});
  }
  bool string(json::string_t& v) {
    Scalar s{Scalar::Kind::String};
    s.text = &v;
    return scalar(s);
  }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // --- RapidJSON's event interface, onto the above ---
  bool Null() { return null(); }
  bool Bool(bool b) { return boolean(b); }
  bool Int(int v) { return number_integer(v); }
  bool Uint(unsigned v) { return number_unsigned(v); }
  bool Int64(std::int64_t v) { return number_integer(v); }
  bool Uint64(std::uint64_t v) { return number_unsigned(v); }
  bool Double(double v) { return number_float(v, {}); }
  // Only reached when the reader is asked for raw numbers, which parseGraphTables does not
  // request.
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return fail("graph data set: unexpected raw number"); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    // Copied into a std::string because string() takes a mutable string that it may move from.
    std::string v(text, length);
    return string(v);
  }
  bool StartObject() { return start_object(0); }
  // Only records the key. The next value reads key_ to learn its field, node id or passage key,
  // and keys inside skipped containers overwrite it too.
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    key_.assign(text, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return end_object(); }
  bool StartArray() { return start_array(0); }
  bool EndArray(rapidjson::SizeType) { return end_array(); }

 private:
  // Root is the top object, and Skip is an unknown field's subtree at any depth. Nodes, Edges,
  // Passages and Locs are a known field's container, NodeValue, EdgeValue and LocValue one entry
  // inside one, and Texts, Numbers and Ints the table form's plain lists.
  enum class Ctx { Root, Skip, Nodes, NodeValue, Edges, EdgeValue, Oneway, Passages, Locs, LocValue,
                   Texts, Numbers, Ints };
  struct Frame {
    Ctx ctx;
    std::string_view field;  // the top-level field the frame belongs to
    std::size_t count = 0;   // values seen so far in this container
    // Exactly one of these three is set for a Texts, Numbers or Ints frame; every other frame
    // leaves all of them null.
    std::vector<std::string>* texts = nullptr;
    std::vector<double>* numbers = nullptr;
    std::vector<std::int32_t>* ints = nullptr;
  };

  bool fail(std::string text) {
    // Only the first message is kept, so later failures during the same unwinding cannot replace
    // the real cause.
    if (error.empty()) error = std::move(text);
    return false;
  }

  // What an object or array opens, given where it stands.
  bool open(bool isObject) {
    if (stack_.empty()) {
      if (!isObject) return fail("graph data set is not a JSON object");
      stack_.push_back({Ctx::Root, {}});
      return true;
    }
    Frame& top = stack_.back();
    // count also advances for a nested container, so an edge's index is its position in the edges
    // list.
    const std::size_t index = top.count++;
    switch (top.ctx) {
      case Ctx::Root: return openField(isObject);
      // Nested containers under an unknown field each push a Skip frame, so every close pops a
      // matching frame.
      case Ctx::Skip: return push({Ctx::Skip, top.field});
      case Ctx::Nodes:
        if (isObject) return fail("graph data set: node " + inQuotes(key_) + " is not [latitude, longitude]");
        // pair_ restarts for each node, so its two coordinates land in pairValues_[0] and [1].
        pair_ = 0;
        return push({Ctx::NodeValue, top.field});
      case Ctx::Locs:
        if (isObject) return fail("graph data set: passageLoc " + inQuotes(key_) + " is not [latitude, longitude]");
        pair_ = 0;
        return push({Ctx::LocValue, top.field});
      case Ctx::Edges:
        if (isObject) return badEdge(index);
        edgeIndex_ = index;
        return push({Ctx::EdgeValue, top.field});
      case Ctx::EdgeValue: return badEdge(edgeIndex_);
      case Ctx::NodeValue: return fail("graph data set: node " + inQuotes(key_) + " is not [latitude, longitude]");
      case Ctx::LocValue: return fail("graph data set: passageLoc " + inQuotes(key_) + " is not [latitude, longitude]");
      case Ctx::Passages: return fail("graph data set: passage " + inQuotes(key_) + " has no name");
      // Texts, Numbers, Ints and Oneway lists take only scalars, so any nested container is a bad
      // entry.
      default: return badValue(top, index);
    }
  }

  bool openField(bool isObject) {
    const std::optional<std::string_view> known = knownField(key_);
    // An unknown top-level field is skipped whole and never recorded in fields, so it may appear
    // more than once.
    if (!known) return push({Ctx::Skip, {}});
    const std::string_view field = *known;
    if (!fields.insert(field).second) return fail("graph data set: " + inQuotes(field) + " appears twice");
    auto want = [&](bool object, Frame frame) {
      if (object != isObject)
        return fail("graph data set: " + inQuotes(field) + (object ? " is not an object" : " is not a list"));
      return push(frame);
    };
    if (field == "nodes") return want(true, {Ctx::Nodes, field});
    if (field == "edges") return want(false, {Ctx::Edges, field});
    if (field == "oneway") return want(false, {Ctx::Oneway, field});
    if (field == "passages") return want(true, {Ctx::Passages, field});
    if (field == "passageLoc") return want(true, {Ctx::Locs, field});
    if (field == "ids") return want(false, {Ctx::Texts, field, 0, &tables.ids});
    if (field == "names") return want(false, {Ctx::Texts, field, 0, &tables.names});
    if (field == "lat") return want(false, {Ctx::Numbers, field, 0, nullptr, &tables.lat});
    if (field == "lon") return want(false, {Ctx::Numbers, field, 0, nullptr, &tables.lon});
    if (field == "nm") return want(false, {Ctx::Numbers, field, 0, nullptr, &tables.nm});
    if (field == "endA") return want(false, {Ctx::Ints, field, 0, nullptr, nullptr, &tables.endA});
    if (field == "endB") return want(false, {Ctx::Ints, field, 0, nullptr, nullptr, &tables.endB});
    if (field == "passA") return want(false, {Ctx::Ints, field, 0, nullptr, nullptr, &tables.passA});
    if (field == "passB") return want(false, {Ctx::Ints, field, 0, nullptr, nullptr, &tables.passB});
    // Only passN remains here, since every other known field has returned above.
    return want(false, {Ctx::Ints, field, 0, nullptr, nullptr, &tables.passN});
  }

  bool push(Frame frame) {
    stack_.push_back(frame);
    return true;
  }

  // Pops the frame. A node, passage location or edge entry is checked for size and appended; any
  // other frame is only popped.
  bool close() {
    const Frame top = stack_.back();
    stack_.pop_back();
    switch (top.ctx) {
      case Ctx::NodeValue:
        // Example: [12.5] leaves pair_ at 1 and fails, while [12.5, 3.1] appends node key_ at
        // (12.5, 3.1).
        if (pair_ != 2) return fail("graph data set: node " + inQuotes(key_) + " is not [latitude, longitude]");
        doc.nodes.push_back({key_, {pairValues_[0], pairValues_[1]}});
        return true;
      case Ctx::LocValue:
        if (pair_ != 2) return fail("graph data set: passageLoc " + inQuotes(key_) + " is not [latitude, longitude]");
        doc.passageLoc.push_back({key_, {pairValues_[0], pairValues_[1]}});
        return true;
      case Ctx::EdgeValue:
        // count is the number of scalars the entry saw, so [a, b] gives 2 and fails.
        if (top.count != 3) return badEdge(edgeIndex_);
        // The two ends are moved out here and are refilled by the next entry's first two values.
        doc.edges.push_back({std::move(edgeA_), std::move(edgeB_), edgeNm_});
        return true;
      default: return true;
    }
  }

  bool scalar(const Scalar& s) {
    if (stack_.empty()) return fail("graph data set is not a JSON object");
    Frame& top = stack_.back();
    const std::size_t index = top.count++;
    const bool isNumber = s.kind == Scalar::Kind::Number;
    switch (top.ctx) {
      case Ctx::Root: {
        // A scalar where a known field's list or object belongs is a fault; others are ignored.
        const std::optional<std::string_view> known = knownField(key_);
        if (!known) return true;
        // The duplicate check comes first, so a repeated field reports "appears twice" rather than
        // a type error.
        if (!fields.insert(*known).second) return fail("graph data set: " + inQuotes(*known) + " appears twice");
        return fail("graph data set: " + inQuotes(*known) + (isObjectField(*known) ? " is not an object" : " is not a list"));
      }
      case Ctx::Skip: return true;
      case Ctx::NodeValue:
      case Ctx::LocValue:
        // A non-number or a third coordinate fails here; a shorter array fails when it closes.
        if (!isNumber || pair_ >= 2) {
          return fail("graph data set: " + std::string(top.ctx == Ctx::NodeValue ? "node " : "passageLoc ") +
                      inQuotes(key_) + " is not [latitude, longitude]");
        }
        pairValues_[pair_++] = s.number;
        return true;
      case Ctx::EdgeValue:
        if (index < 2) {
          std::string& end = index == 0 ? edgeA_ : edgeB_;
          if (s.kind == Scalar::Kind::String) {
            end = std::move(*s.text);
          } else if (isNumber && s.integral && std::abs(s.number) <= kMaxExactInteger) {
            end = std::to_string(static_cast<std::int64_t>(s.number));
          } else {
            return badEdge(edgeIndex_);
          }
          return true;
        }
        // The third value must be a number; any fourth value fails.
        if (index > 2 || !isNumber) return badEdge(edgeIndex_);
        edgeNm_ = s.number;
        return true;
      case Ctx::Oneway:
        if (!isNumber) return badValue(top, index);
        // A fractional index names no edge and is ignored, like one beyond the edges.
        if (s.integral && std::abs(s.number) <= kMaxExactInteger) doc.oneway.push_back(static_cast<std::int64_t>(s.number));
        return true;
      case Ctx::Passages:
        if (s.kind != Scalar::Kind::String)
          return fail("graph data set: passage " + inQuotes(key_) + " has no name");
        // Each passage key is paired with its name text, in the order of the text.
        doc.passages.push_back({key_, std::move(*s.text)});
        return true;
      case Ctx::Texts:
        if (s.kind != Scalar::Kind::String) return badValue(top, index);
        top.texts->push_back(std::move(*s.text));
        return true;
      case Ctx::Numbers:
        if (!isNumber) return badValue(top, index);
        top.numbers->push_back(s.number);
        return true;
      case Ctx::Ints:
        // The range is checked on the double before the cast, since casting an out-of-range double
        // to int32 is undefined. 3.0 is accepted as 3, while 2.5 or 3e9 fails.
        if (!isNumber || !s.integral || s.number < std::numeric_limits<std::int32_t>::min() ||
            s.number > std::numeric_limits<std::int32_t>::max())
          return badValue(top, index);
        top.ints->push_back(static_cast<std::int32_t>(s.number));
        return true;
      // A bare value placed directly in nodes, passageLoc or edges, where an entry's list belongs.
      case Ctx::Nodes: return fail("graph data set: node " + inQuotes(key_) + " is not [latitude, longitude]");
      case Ctx::Locs: return fail("graph data set: passageLoc " + inQuotes(key_) + " is not [latitude, longitude]");
      case Ctx::Edges: return badEdge(index);
    }
    return true;
  }

  bool badEdge(std::size_t index) {
    return fail("graph data set: edge " + std::to_string(index) + " is not [id, id, nm]");
  }

  bool badValue(const Frame& frame, std::size_t index) {
    // The wording follows the list kind: oneway entries are reported as an edge index, and Ints
    // entries as a whole number.
    const char* what = frame.ctx == Ctx::Texts     ? "a text"
                       : frame.ctx == Ctx::Numbers ? "a number"
                       : frame.ctx == Ctx::Oneway  ? "an edge index"
                                                   : "a whole number";
    return fail("graph data set: " + inQuotes(frame.field) + " entry " + std::to_string(index) + " is not " + what);
  }

  std::vector<Frame> stack_;
  // The last object key seen at any depth.
  std::string key_;
  // The coordinates of the node or passageLoc entry being read, and how many have arrived.
  double pairValues_[2] = {0, 0};
  int pair_ = 0;
  // The position within edges of the entry being read, for its error message.
  std::size_t edgeIndex_ = 0;
  std::string edgeA_, edgeB_;
  double edgeNm_ = 0;
};

}  // namespace

// Parses with full-precision numbers, with iterative parsing (no recursion, so deep nesting cannot
// exhaust the stack) and with UTF-8 validation. The handler's own error is checked first, since
// its false return also makes the reader report a termination error.
TablesOrError parseGraphTables(std::string_view jsonText) {
  GraphEvents events;
  rapidjson::MemoryStream stream(jsonText.data(), jsonText.size());
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag |
                   rapidjson::kParseValidateEncodingFlag>(stream, events);
  if (!events.error.empty()) return {std::nullopt, events.error};
  if (parsed.IsError()) {
    return {std::nullopt, fmt::format("graph data set is not valid JSON: {} (at byte {})",
                                      rapidjson::GetParseError_En(parsed.Code()), parsed.Offset())};
  }
  auto missing = [&](std::string_view field) {
    return TablesOrError{std::nullopt, "graph data set: " + inQuotes(field) + " is missing"};
  };
  const auto has = [&](std::string_view field) { return events.fields.find(field) != events.fields.end(); };

  // The presence of ids selects the table form, which then needs lat, lon, endA, endB and nm.
  // oneway and passageLoc, read into the document form, are moved across before the tables are
  // checked.
  if (has("ids")) {
    for (const std::string_view f : {"lat", "lon", "endA", "endB", "nm"}) {
      if (!has(f)) return missing(f);
    }
    GraphTables t = std::move(events.tables);
    t.oneway = std::move(events.doc.oneway);
    t.passageLoc = std::move(events.doc.passageLoc);
    std::string error = checkGraphTables(t);
    if (!error.empty()) return {std::nullopt, std::move(error)};
    return {std::move(t), {}};
  }
  // Without ids, the document form needs both nodes and edges before toGraphTables converts it.
  if (!has("nodes")) return missing("nodes");
  if (!has("edges")) return missing("edges");
  return toGraphTables(std::move(events.doc));
}

GraphLoad loadLaneGraph(std::string_view jsonText) {
  TablesOrError parsed = parseGraphTables(jsonText);
  // A parse or check failure passes its message through with no graph.
  if (!parsed.tables) return {std::nullopt, std::move(parsed.error)};
  return {LaneGraph(std::move(*parsed.tables)), {}};
}

}  // namespace korvanta::engine
