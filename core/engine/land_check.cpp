/*
 * Implements the two position predicates and the load steps of LandCheck. want() moves the holder
 * from Idle, or from Failed when forced, into Loading and asks the platform for the coastline.
 * finish() builds the land test, wraps it together with the mask source into the `land` predicate,
 * and then calls each queued waiter with the settled outcome.
 */
#include "engine/land_check.hpp"

#include <utility>

namespace korvanta::engine {

bool unsafe(const SeaMask& mask, double lat, double lon) { return !mask.safeAt(lat, lon); }

bool land(const SeaMask* mask, LandTest& test, double lat, double lon) {
  // The mask is checked first, so isLand runs only where there is no mask or the mask calls the
  // position not safe.
  return (mask == nullptr || !mask->safeAt(lat, lon)) && test.isLand(lat, lon);
}

PositionTest unsafePredicate(std::shared_ptr<const SeaMask> mask) {
  if (!mask) return {};
  return [mask = std::move(mask)](double lat, double lon) { return unsafe(*mask, lat, lon); };
}

PositionTest landPredicate(MaskSource mask, std::shared_ptr<LandTest> test) {
  return [mask = std::move(mask), test = std::move(test)](double lat, double lon) {
    // The mask source is called on every test, so a mask that arrives later takes effect from then
    // on.
    return land(mask ? mask() : nullptr, *test, lat, lon);
  };
}

LandCheck::LandCheck(platform::LandSource& source, MaskSource mask)
    : source_(source), mask_(std::move(mask)) {}

const PositionTest* LandCheck::get() const { return predicate_ ? &*predicate_ : nullptr; }

const PositionTest* LandCheck::want(bool force, Waiter waiter) {
  switch (state_) {
    case State::Loaded:
      if (waiter) waiter(get());
      return get();
    case State::Loading:
      if (waiter) waiters_.push_back(std::move(waiter));
      return nullptr;
    case State::Failed:
      if (!force) {
        if (waiter) waiter(nullptr);
        return nullptr;
      }
      break;
    case State::Idle:
      break;
  }
  // The error from an earlier failed attempt is cleared before the new attempt starts.
  state_ = State::Loading;
  error_.clear();
  if (waiter) waiters_.push_back(std::move(waiter));
  source_.fetchCoastline([this](platform::CoastlineDocument document) { finish(std::move(document)); });
  // Non-null only when the platform called finish() before fetchCoastline returned.
  return get();
}

void LandCheck::finish(platform::CoastlineDocument document) {
  if (state_ != State::Loading) return;  // a second answer to the same request
  if (!document.ok) {
    error_ = document.error.empty() ? "failed to load land.geojson" : std::move(document.error);
    state_ = State::Failed;
  } else {
    LandTestBuild built = buildLandTest(document.text);
    if (built.test) {
      test_ = std::move(built.test);
      predicate_ = landPredicate(mask_, test_);
      state_ = State::Loaded;
    } else {
      error_ = std::move(built.error);
      state_ = State::Failed;
    }
  }
  // Waiters may call want() again; they see the settled state.
  std::vector<Waiter> waiters;
  // Swapping the list out first means a waiter that calls want() again adds to a fresh list, not
  // the one being walked.
  waiters.swap(waiters_);
  for (auto& w : waiters) w(get());
}

std::optional<std::string_view> LandCheck::note() const {
  switch (state_) {
    case State::Loaded:
      return std::nullopt;
    case State::Failed:
      return kCoastlineFailedNote;
    case State::Idle:
    case State::Loading:
      break;
  }
  return kCoastlineLoadingNote;
}

}  // namespace korvanta::engine
