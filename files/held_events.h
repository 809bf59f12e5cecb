#pragma once
// What a walk tells its host, passed on at once or held back and passed on later in the same
// order, private to the file operations.
//
// The replace queue prepares the next group of a walk while the group before it is made
// durable (files/replace_queue.h). What that preparation tells the host (the bar's positions,
// the files that fail) must not come before what settling the group before still has to tell,
// and must never come at all if that group ends the walk: a walk that works one group at a
// time would not have prepared the next one. So the queue holds the events back meanwhile, and
// then passes them on or drops them.
//
// What it does not do: it changes no event, merges none and decides nothing; the queue says
// when to hold, pass on and drop. Its storage grows to the most events one group told and is
// kept from then on, so a walk allocates nothing per event once under way (a failure's path is
// a string of its own).

#include <cstdint>
#include <string>
#include <vector>

#include "files/host.h"

namespace sorvane::files {

class HeldEvents final : public Host {
 public:
  explicit HeldEvents(Host& host) : host_(host) {}

  // From now on every event is kept instead of passed on; nothing when already holding.
  void Hold() { holding_ = true; }
  // Passes on every event kept, in the order it came, and passes the next ones on at once.
  void PassOn();
  // Forgets every event kept, and passes the next ones on at once.
  void Drop();
  // The host the events go to.
  [[nodiscard]] Host& Receiver() const { return host_; }

  void SetProgress(std::uint32_t position) override;
  void WrongPassword(const std::string& path) override;
  void RefuseSizing(const SizingRefusal& refusal) override;
  void ReportFailure(const Failure& failure) override;

 private:
  enum class Kind { kProgress, kWrongPassword, kRefusal, kFailure };
  struct Event {
    Kind kind = Kind::kProgress;
    std::uint32_t position = 0;  // kProgress
    std::size_t index = 0;       // into the list of its kind: the others
  };

  Host& host_;
  bool holding_ = false;
  std::vector<Event> events_;
  std::vector<std::string> wrongPasswords_;
  std::vector<SizingRefusal> refusals_;
  std::vector<Failure> failures_;
};

}  // namespace sorvane::files
