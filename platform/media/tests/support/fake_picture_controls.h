// Picture controls for tests: a few controls with ranges of the test's
// choosing, every value set kept in order.
#pragma once

#include "platform/media/picture_controls.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace mediatest {

// Shared by the test and every FakePictureControls the opener makes; mu guards all four
// containers, and each fake locks it for every read and write.
struct ControlLog {
  std::mutex mu;
  std::map<std::string, media::ControlRange> ranges; // the controls there are
  // Holds the last fitted value of each control; a control that is in ranges but was never set has
  // no entry here, so Get returns nullopt for it.
  std::map<std::string, int32_t> values;
  // Every successful Set in call order, with the value after fitting, repeats kept.
  std::vector<std::pair<std::string, int32_t>> sets;
  std::vector<std::string> opened; // where each open asked for controls
  // Returns a copy taken under the lock, so a test can read it while sources are still setting
  // controls.
  std::vector<std::pair<std::string, int32_t>> Sets() {
    std::lock_guard lock(mu);
    return sets;
  }
};

class FakePictureControls : public media::PictureControls {
public:
  explicit FakePictureControls(std::shared_ptr<ControlLog> log) : log_(std::move(log)) {}
  std::optional<media::ControlRange> Range(std::string_view name) override {
    std::lock_guard lock(log_->mu);
    auto it = log_->ranges.find(std::string(name));
    if (it == log_->ranges.end())
      return std::nullopt;
    return it->second;
  }
  // An unknown name returns false and logs nothing. Otherwise the value passes through
  // media::FitToControl with the control's range, and that fitted value is what sets and values
  // record.
  bool Set(std::string_view name, int32_t value) override {
    std::lock_guard lock(log_->mu);
    auto it = log_->ranges.find(std::string(name));
    if (it == log_->ranges.end())
      return false;
    const int32_t fitted = media::FitToControl(value, it->second);
    log_->sets.emplace_back(std::string(name), fitted);
    log_->values[std::string(name)] = fitted;
    return true;
  }
  std::optional<int32_t> Get(std::string_view name) override {
    std::lock_guard lock(log_->mu);
    auto it = log_->values.find(std::string(name));
    if (it == log_->values.end())
      return std::nullopt;
    return it->second;
  }

private:
  std::shared_ptr<ControlLog> log_;
};

// Every source the overlay device opens for the scope gets the fake's
// controls.
class ScopedFakeControls {
public:
  // The previous opener is kept and restored by the destructor, so scopes nest. Each open records
  // where it came from, then returns a new fake over the same log; the bool argument is ignored.
  explicit ScopedFakeControls(std::shared_ptr<ControlLog> log) {
    previous_ = media::SetPictureControlsOpener(
        [log](bool, const std::string& where) -> std::unique_ptr<media::PictureControls> {
          {
            std::lock_guard lock(log->mu);
            log->opened.push_back(where);
          }
          return std::make_unique<FakePictureControls>(log);
        });
  }
  ~ScopedFakeControls() { media::SetPictureControlsOpener(std::move(previous_)); }
  // A copy would restore previous_ a second time when it was destroyed.
  ScopedFakeControls(const ScopedFakeControls&) = delete;
  ScopedFakeControls& operator=(const ScopedFakeControls&) = delete;

private:
  media::PictureControlsOpener previous_;
};

} // namespace mediatest
