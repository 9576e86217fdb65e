#include "engine/contraction.hpp"

#include <algorithm>
#include <limits>
#include <queue>

#include "engine/lane_graph.hpp"

namespace korvanta::engine {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// A witness search gives up after settling this many nodes; the shortcut is then added, which
// costs an arc but never a wrong answer. Estimating a node's priority searches less far.
constexpr int kWitnessSettleLimit = 100;
constexpr int kEstimateSettleLimit = 40;

}  // namespace

void ContractionHierarchy::start(std::span<const std::int32_t> off, std::span<const std::int32_t> to,
                                 std::span<const double> w, std::span<const std::int32_t> passId) {
  *this = ContractionHierarchy{};
  started_ = true;
  n_ = static_cast<std::int32_t>(off.size()) - 1;
  const std::size_t n = static_cast<std::size_t>(n_);
  if (std::any_of(passId.begin(), passId.end(), [](std::int32_t p) { return p < 0 || p > kMaxPassages; })) {
    ended_ = true;
    return;
  }
  graphTo_.assign(to.begin(), to.end());
  graphW_.assign(w.begin(), w.end());
  out_.assign(n, {});
  in_.assign(n, {});
  taken_.assign(n, 0);
  rank_.assign(n, 0);
  deleted_.assign(n, 0);
  level_.assign(n, 0);
  prio_.assign(n, 0);
  witness_.assign(n, {});
  witnessDone_.assign(n, 0);
  // The graph's arcs are added by the first steps, node by node, so that no single step holds
  // its caller for the whole graph.
  graphOff_.assign(off.begin(), off.end());
  graphPass_.assign(passId.begin(), passId.end());
  arcs_.reserve(to.size());
}

void ContractionHierarchy::addGraphArcs(std::int32_t y) {
  const std::size_t yi = static_cast<std::size_t>(y);
  for (std::int32_t h = graphOff_[yi]; h < graphOff_[yi + 1]; ++h) {
    const std::size_t hi = static_cast<std::size_t>(h);
    const std::int32_t x = graphTo_[hi];
    if (x == y) continue;
    const std::int32_t p = graphPass_[hi];
    addArc({y, x, graphW_[hi], p == 0 ? 0 : std::uint64_t{1} << p, h, -1, -1});
  }
}

std::int32_t ContractionHierarchy::addArc(const Arc& arc) {
  const auto id = static_cast<std::int32_t>(arcs_.size());
  arcs_.push_back(arc);
  out_[static_cast<std::size_t>(arc.from)].push_back(id);
  in_[static_cast<std::size_t>(arc.to)].push_back(id);
  return id;
}

void ContractionHierarchy::witnessSearch(std::int32_t source, std::int32_t skip, double limit,
                                         std::uint64_t allowed, int settleLimit) {
  if (++witnessStamp_ == std::numeric_limits<std::int32_t>::max()) {
    for (Witness& w : witness_) w.stamp = 0;
    std::fill(witnessDone_.begin(), witnessDone_.end(), 0);
    witnessStamp_ = 1;
  }
  const std::int32_t g = witnessStamp_;
  witnessHeap_.clear();
  witness_[static_cast<std::size_t>(source)] = {0, g};
  witnessHeap_.push(source, 0);
  int settled = 0;
  while (!witnessHeap_.empty() && witnessHeap_.topPriority() <= limit) {
    const std::int32_t y = witnessHeap_.pop();
    if (witnessDone_[static_cast<std::size_t>(y)] == g) continue;
    witnessDone_[static_cast<std::size_t>(y)] = g;
    if (++settled > settleLimit) break;
    const double base = witness_[static_cast<std::size_t>(y)].cost;
    for (const std::int32_t id : out_[static_cast<std::size_t>(y)]) {
      const Arc& a = arcs_[static_cast<std::size_t>(id)];
      if (a.to == skip || (a.passages & ~allowed) != 0) continue;
      const double c = base + a.w;
      Witness& wx = witness_[static_cast<std::size_t>(a.to)];
      if (wx.stamp != g || c < wx.cost) {
        wx = {c, g};
        witnessHeap_.push(a.to, c);
      }
    }
  }
}

int ContractionHierarchy::contract(std::int32_t v, bool apply) {
  // The arcs worth keeping per neighbour: the shortest for each set of passages, less any that a
  // shorter one with fewer passages makes pointless.
  const auto pick = [this, v](const std::vector<std::int32_t>& list, bool incoming, std::vector<std::int32_t>& kept) {
    kept.clear();
    for (const std::int32_t id : list) {
      const Arc& a = arcs_[static_cast<std::size_t>(id)];
      const std::int32_t nb = incoming ? a.from : a.to;
      if (nb == v) continue;
      bool dominated = false;
      for (std::size_t k = 0; k < kept.size();) {
        const Arc& b = arcs_[static_cast<std::size_t>(kept[k])];
        if ((incoming ? b.from : b.to) == nb) {
          if ((b.passages & ~a.passages) == 0 && b.w <= a.w) {
            dominated = true;
            break;
          }
          if ((a.passages & ~b.passages) == 0 && a.w <= b.w) {
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
          }
        }
        ++k;
      }
      if (!dominated) kept.push_back(id);
    }
  };
  std::vector<std::int32_t> ins, outs;
  pick(in_[static_cast<std::size_t>(v)], true, ins);
  pick(out_[static_cast<std::size_t>(v)], false, outs);
  int added = 0;
  std::vector<std::uint64_t> classes;
  for (const std::int32_t inArc : ins) {
    const Arc in = arcs_[static_cast<std::size_t>(inArc)];
    // One witness search per set of passages among the ways out: a witness may sail only
    // through passages the shortcut itself sails through.
    classes.clear();
    for (const std::int32_t outArc : outs) {
      const Arc& out = arcs_[static_cast<std::size_t>(outArc)];
      if (out.to != in.from && std::find(classes.begin(), classes.end(), out.passages) == classes.end())
        classes.push_back(out.passages);
    }
    for (const std::uint64_t passages : classes) {
      double maxOut = 0;
      for (const std::int32_t outArc : outs) {
        const Arc& out = arcs_[static_cast<std::size_t>(outArc)];
        if (out.to != in.from && out.passages == passages) maxOut = std::max(maxOut, out.w);
      }
      witnessSearch(in.from, v, in.w + maxOut, in.passages | passages, apply ? kWitnessSettleLimit : kEstimateSettleLimit);
      for (const std::int32_t outArc : outs) {
        const Arc out = arcs_[static_cast<std::size_t>(outArc)];
        if (out.to == in.from || out.passages != passages) continue;
        const double viaV = in.w + out.w;
        const Witness& wx = witness_[static_cast<std::size_t>(out.to)];
        if (wx.stamp == witnessStamp_ && wx.cost <= viaV) continue;
        ++added;
        if (apply) addArc({in.from, out.to, viaV, in.passages | out.passages, -1, inArc, outArc});
      }
    }
  }
  if (apply) return added;
  return added - static_cast<int>(ins.size() + outs.size());
}

int ContractionHierarchy::priority(std::int32_t v) {
  return 2 * contract(v, false) + deleted_[static_cast<std::size_t>(v)] + level_[static_cast<std::size_t>(v)];
}

bool ContractionHierarchy::step(int budget) {
  if (!started_ || ended_) return ended_;
  // First every node's priority, then the nodes in order of priority, re-checked when taken
  // (lazy updates): a node whose priority has grown past the next one goes back.
  const auto cmp = [](const auto& a, const auto& b) { return a > b; };
  // The graph's arcs, a few nodes' worth per unit of budget.
  while (arcCursor_ < n_ && budget > 0) {
    for (int k = 0; k < 8 && arcCursor_ < n_; ++k) addGraphArcs(arcCursor_++);
    --budget;
    if (arcCursor_ == n_) {
      graphOff_ = {};
      graphPass_ = {};
    }
  }
  // The initial priorities, `budget` nodes per call, walking the node numbers.
  while (arcCursor_ >= n_ && initCursor_ < n_ && budget > 0) {
    const std::int32_t v = initCursor_++;
    prio_[static_cast<std::size_t>(v)] = priority(v);
    queue_.emplace_back(prio_[static_cast<std::size_t>(v)], v);
    std::push_heap(queue_.begin(), queue_.end(), cmp);
    --budget;
  }
  while (initCursor_ >= n_ && !queue_.empty() && budget > 0) {
    std::pop_heap(queue_.begin(), queue_.end(), cmp);
    const auto [p, v] = queue_.back();
    queue_.pop_back();
    const std::size_t vi = static_cast<std::size_t>(v);
    if (taken_[vi] || p != prio_[vi]) continue;
    const int now = priority(v);
    if (now != p) {
      prio_[vi] = now;
      if (!queue_.empty() && now > queue_.front().first) {
        queue_.emplace_back(now, v);
        std::push_heap(queue_.begin(), queue_.end(), cmp);
        continue;
      }
    }
    // The neighbours, before the node's arcs leave their lists.
    std::vector<std::int32_t> neighbours;
    for (const std::int32_t id : out_[vi]) neighbours.push_back(arcs_[static_cast<std::size_t>(id)].to);
    for (const std::int32_t id : in_[vi]) neighbours.push_back(arcs_[static_cast<std::size_t>(id)].from);
    std::sort(neighbours.begin(), neighbours.end());
    neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
    contract(v, true);
    taken_[vi] = 1;
    rank_[vi] = nextRank_++;
    --budget;
    for (const std::int32_t id : out_[vi]) std::erase(in_[static_cast<std::size_t>(arcs_[static_cast<std::size_t>(id)].to)], id);
    for (const std::int32_t id : in_[vi]) std::erase(out_[static_cast<std::size_t>(arcs_[static_cast<std::size_t>(id)].from)], id);
    out_[vi] = {};
    in_[vi] = {};
    // Their priorities change with the new shortcuts and their lost neighbour; they are worked
    // out again when the neighbour comes up.
    for (const std::int32_t x : neighbours) {
      const std::size_t xi = static_cast<std::size_t>(x);
      if (taken_[xi]) continue;
      ++deleted_[xi];
      level_[xi] = std::max(level_[xi], level_[vi] + 1);
    }
  }
  if (initCursor_ >= n_ && queue_.empty()) finish();
  return ready_;
}

void ContractionHierarchy::finish() {
  const std::size_t n = static_cast<std::size_t>(n_);
  upOff_.assign(n + 1, 0);
  downOff_.assign(n + 1, 0);
  const auto rankOf = [this](std::int32_t x) { return rank_[static_cast<std::size_t>(x)]; };
  for (const Arc& a : arcs_) {
    if (rankOf(a.to) > rankOf(a.from)) {
      ++upOff_[static_cast<std::size_t>(a.from) + 1];
    } else {
      ++downOff_[static_cast<std::size_t>(a.to) + 1];
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    upOff_[i + 1] += upOff_[i];
    downOff_[i + 1] += downOff_[i];
  }
  up_.resize(static_cast<std::size_t>(upOff_[n]));
  down_.resize(static_cast<std::size_t>(downOff_[n]));
  std::vector<std::int32_t> upAt(upOff_.begin(), upOff_.end() - 1), downAt(downOff_.begin(), downOff_.end() - 1);
  for (std::size_t id = 0; id < arcs_.size(); ++id) {
    const Arc& a = arcs_[id];
    const auto arc = static_cast<std::int32_t>(id);
    if (rankOf(a.to) > rankOf(a.from)) {
      up_[static_cast<std::size_t>(upAt[static_cast<std::size_t>(a.from)]++)] = {arc, a.to, a.w, a.passages};
    } else {
      down_[static_cast<std::size_t>(downAt[static_cast<std::size_t>(a.to)]++)] = {arc, a.from, a.w, a.passages};
    }
  }
  // The build's scratch is no longer needed.
  out_ = {};
  in_ = {};
  queue_ = {};
  witness_ = {};
  witnessDone_ = {};
  deleted_ = {};
  level_ = {};
  prio_ = {};
  taken_ = {};
  fwd_.assign(n, {});
  bwd_.assign(n, {});
  ended_ = ready_ = true;
}

void ContractionHierarchy::unpack(std::int32_t arc, std::vector<std::int32_t>& halves) const {
  std::vector<std::int32_t> stack{arc};
  while (!stack.empty()) {
    const Arc& a = arcs_[static_cast<std::size_t>(stack.back())];
    stack.pop_back();
    if (a.half >= 0) {
      halves.push_back(a.half);
    } else {
      stack.push_back(a.second);
      stack.push_back(a.first);
    }
  }
}

double ContractionHierarchy::query(std::span<const NodeJoin> sources, std::span<const NodeJoin> targets,
                                   std::span<const std::uint8_t> blocked, std::vector<int>& path) {
  path.clear();
  if (++queryStamp_ == std::numeric_limits<std::int32_t>::max()) {
    for (QueryScratch& s : fwd_) s.stamp = s.done = 0;
    for (QueryScratch& s : bwd_) s.stamp = s.done = 0;
    queryStamp_ = 1;
  }
  const std::int32_t g = queryStamp_;
  std::uint64_t closed = 0;
  for (std::size_t p = 1; p < blocked.size() && p <= static_cast<std::size_t>(kMaxPassages); ++p) {
    if (blocked[p]) closed |= std::uint64_t{1} << p;
  }
  double best = kInf;
  std::int32_t meet = kNoNode;
  const auto seed = [&](std::span<const NodeJoin> ends, std::vector<QueryScratch>& sc, SearchHeap& heap) {
    heap.clear();
    for (const NodeJoin& e : ends) {
      if (e.node < 0 || e.node >= n_) continue;
      QueryScratch& s = sc[static_cast<std::size_t>(e.node)];
      if (s.stamp == g && s.cost <= e.nm) continue;
      s = {e.nm, -1, g, 0};
      heap.push(e.node, e.nm);
    }
  };
  seed(sources, fwd_, fwdHeap_);
  seed(targets, bwd_, bwdHeap_);
  const auto settle = [&](bool forward) {
    std::vector<QueryScratch>& sc = forward ? fwd_ : bwd_;
    const std::vector<QueryScratch>& other = forward ? bwd_ : fwd_;
    SearchHeap& heap = forward ? fwdHeap_ : bwdHeap_;
    const std::int32_t y = heap.pop();
    QueryScratch& sy = sc[static_cast<std::size_t>(y)];
    if (sy.done == g) return;
    sy.done = g;
    const QueryScratch& oy = other[static_cast<std::size_t>(y)];
    if (oy.stamp == g && sy.cost + oy.cost < best) {
      best = sy.cost + oy.cost;
      meet = y;
    }
    const double base = sy.cost;
    // Stall on demand: when a higher node this search has reached comes down to y for less,
    // y's key is not its distance, and no shortest way goes on from it in this direction.
    {
      const std::vector<std::int32_t>& offs = forward ? downOff_ : upOff_;
      const QueryArc* const list = forward ? down_.data() : up_.data();
      for (std::int32_t i = offs[static_cast<std::size_t>(y)], end = offs[static_cast<std::size_t>(y) + 1]; i < end; ++i) {
        const QueryArc& a = list[i];
        if ((a.passages & closed) != 0) continue;
        const QueryScratch& sx = sc[static_cast<std::size_t>(a.node)];
        if (sx.stamp == g && sx.cost + a.w < base) return;
      }
    }
    const std::vector<std::int32_t>& offs = forward ? upOff_ : downOff_;
    const QueryArc* const list = forward ? up_.data() : down_.data();
    for (std::int32_t i = offs[static_cast<std::size_t>(y)], end = offs[static_cast<std::size_t>(y) + 1]; i < end; ++i) {
      const QueryArc& a = list[i];
      if ((a.passages & closed) != 0) continue;
      const double c = base + a.w;
      QueryScratch& se = sc[static_cast<std::size_t>(a.node)];
      if (se.stamp != g || c < se.cost) {
        se = {c, a.arc, g, 0};
        heap.push(a.node, c);
      }
    }
  };
  for (;;) {
    const bool f = !fwdHeap_.empty() && fwdHeap_.topPriority() < best;
    const bool b = !bwdHeap_.empty() && bwdHeap_.topPriority() < best;
    if (!f && !b) break;
    settle(f && (!b || fwdHeap_.topPriority() <= bwdHeap_.topPriority()));
  }
  if (meet == kNoNode) return -1;

  // The arcs from the start up to the meeting node, then down to the end, as graph half-edges.
  std::vector<std::int32_t> up;
  std::int32_t start = meet;
  for (std::int32_t a = fwd_[static_cast<std::size_t>(meet)].via; a >= 0; a = fwd_[static_cast<std::size_t>(start)].via) {
    up.push_back(a);
    start = arcs_[static_cast<std::size_t>(a)].from;
  }
  std::vector<std::int32_t> halves;
  for (auto it = up.rbegin(); it != up.rend(); ++it) unpack(*it, halves);
  std::int32_t end = meet;
  for (std::int32_t a = bwd_[static_cast<std::size_t>(meet)].via; a >= 0; a = bwd_[static_cast<std::size_t>(end)].via) {
    unpack(a, halves);
    end = arcs_[static_cast<std::size_t>(a)].to;
  }
  double total = fwd_[static_cast<std::size_t>(start)].cost;
  path.reserve(halves.size() + 1);
  path.push_back(start);
  for (const std::int32_t h : halves) {
    total += graphW_[static_cast<std::size_t>(h)];
    path.push_back(graphTo_[static_cast<std::size_t>(h)]);
  }
  return total + bwd_[static_cast<std::size_t>(end)].cost;
}

}  // namespace korvanta::engine
