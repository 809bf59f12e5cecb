/*
 * Keeps the four Host events while `holding_` is set. Each Event stores its kind plus either the
 * progress position or an index into the vector holding that kind's payloads. PassOn replays
 * `events_` in arrival order by looking each payload up. Drop empties every vector with clear,
 * which keeps their capacity for the next group.
 */
#include "files/held_events.h"

namespace sorvane::files {

void HeldEvents::PassOn() {
  // Holding ends before the replay, so events that arrive after PassOn go straight to the host.
  holding_ = false;
  for (const Event& event : events_) {
    switch (event.kind) {
      case Kind::kProgress:
        host_.SetProgress(event.position);
        break;
      case Kind::kWrongPassword:
        host_.WrongPassword(wrongPasswords_[event.index]);
        break;
      case Kind::kRefusal:
        host_.RefuseSizing(refusals_[event.index]);
        break;
      case Kind::kFailure:
        host_.ReportFailure(failures_[event.index]);
        break;
    }
  }
  Drop();
}

void HeldEvents::Drop() {
  holding_ = false;
  events_.clear();
  wrongPasswords_.clear();
  refusals_.clear();
  failures_.clear();
}

void HeldEvents::SetProgress(std::uint32_t position) {
  if (!holding_) return host_.SetProgress(position);
  events_.push_back({Kind::kProgress, position, 0});
}

void HeldEvents::WrongPassword(const std::string& path) {
  if (!holding_) return host_.WrongPassword(path);
  // The index is taken before the push, so it is the new entry's place: the first wrong password
  // of a group gets 0, the next 1.
  events_.push_back({Kind::kWrongPassword, 0, wrongPasswords_.size()});
  wrongPasswords_.push_back(path);
}

void HeldEvents::RefuseSizing(const SizingRefusal& refusal) {
  if (!holding_) return host_.RefuseSizing(refusal);
  events_.push_back({Kind::kRefusal, 0, refusals_.size()});
  refusals_.push_back(refusal);
}

void HeldEvents::ReportFailure(const Failure& failure) {
  if (!holding_) return host_.ReportFailure(failure);
  events_.push_back({Kind::kFailure, 0, failures_.size()});
  failures_.push_back(failure);
}

}  // namespace sorvane::files
