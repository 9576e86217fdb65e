// The two position predicates other parts of the program take, and the holder that loads the
// coastline for the `land` predicate.
//
//   unsafe(φ, λ) = not safeAt(φ, λ)                       (the mask alone)
//   land(φ, λ)   = (no mask, or not safeAt(φ, λ)) and isLand(φ, λ)
// A position is land only when both the mask and the polygons say so; without a mask the
// polygons decide alone. The `land` predicate asks for the current mask at every call, so a mask
// that arrives after the coastline is used from then on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/land_test.hpp"
#include "engine/sea_mask.hpp"
#include "platform/land_source.hpp"

namespace korvanta::engine {

// A test of one position (latitude, longitude in degrees).
using PositionTest = std::function<bool(double lat, double lon)>;
// The mask in use at the moment of the call, or nullptr while there is none.
using MaskSource = std::function<const SeaMask*()>;

inline constexpr std::string_view kCoastlineFailedNote =
    "The coastline could not be loaded, so this file was made without the land check (a leg "
    "cutting a corner over land is not caught). Export again when you are back online.";
inline constexpr std::string_view kCoastlineLoadingNote =
    "The coastline is still loading, so this file was made without the land check (a leg "
    "cutting a corner over land is not caught). Export again in a moment.";

bool unsafe(const SeaMask& mask, double lat, double lon);
bool land(const SeaMask* mask, LandTest& test, double lat, double lon);

// The predicates as callables. unsafePredicate of no mask is empty (there is nothing to ask).
PositionTest unsafePredicate(std::shared_ptr<const SeaMask> mask);
PositionTest landPredicate(MaskSource mask, std::shared_ptr<LandTest> test);

// Owns the asynchronous load of the `land` predicate: the coastline document from the platform,
// then buildLandTest. The first want() starts the load; while it runs, want() joins it; a failed
// load is remembered and later calls answer at once with nothing unless forced, and a forced
// call starts a new attempt. The index is built at most once per run. The holder must outlive
// the load it started (the platform calls back into it).
class LandCheck {
 public:
  // Called once when a load this caller joined ends: the predicate, or nullptr on failure.
  using Waiter = std::function<void(const PositionTest*)>;

  LandCheck(platform::LandSource& source, MaskSource mask);
  LandCheck(const LandCheck&) = delete;
  LandCheck& operator=(const LandCheck&) = delete;

  // The predicate when loaded, else nullptr.
  const PositionTest* get() const;
  // Starts or joins the load as above; returns the predicate when it is ready now (also when the
  // platform answered before returning), else nullptr. `waiter`, when given, is called with the
  // outcome, at once when the outcome is already known.
  const PositionTest* want(bool force = false, Waiter waiter = {});
  // Nothing once loaded; otherwise the text an export made without the land check carries:
  // kCoastlineFailedNote after a failed load, kCoastlineLoadingNote before or during one.
  std::optional<std::string_view> note() const;

  // The land test behind the predicate (for the page's idle-time `prepare` slices), or nullptr.
  LandTest* landTest() const { return test_.get(); }
  // Why the last load failed (the platform's or the builder's sentence); empty otherwise.
  const std::string& error() const { return error_; }

 private:
  enum class State { Idle, Loading, Loaded, Failed };
  void finish(platform::CoastlineDocument document);

  platform::LandSource& source_;
  MaskSource mask_;
  State state_ = State::Idle;
  std::shared_ptr<LandTest> test_;
  std::optional<PositionTest> predicate_;
  std::string error_;
  std::vector<Waiter> waiters_;
};

}  // namespace korvanta::engine
