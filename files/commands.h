#pragma once
// The commands every front end runs: protect a target, restore it, judge it against a
// password. A target is a file, or a folder whose whole tree is processed; a link given as
// the target is followed once, to what it leads to.
//
// Each command gives a typed result and tells what happens as it happens through the Host:
// the bar's position, each failed file or folder, a single file's wrong password and the
// size walk's refusal. It makes no text: the front end words the result and the events.
//
// What it does not do: validate the input (the front end checks the path is not empty and
// the password is 8 bytes), undo what a tree's walk processed before a failure, or run two
// commands at once (one Commands at a time per process: they share the keystream).

#include <cstdint>
#include <optional>
#include <string>

#include "files/failure.h"
#include "files/host.h"
#include "files/protect.h"
#include "platform/system.h"

namespace sorvane::files {

enum class CommandKind { kProtect, kRestore };

enum class CommandStatus {
  kDone,        // the file, or every file of the tree, was processed
  kFailed,      // the file was left as it was, or a tree's protection stopped at a failure
  kInUse,       // the target file is held by another process; nothing was touched
  kNoFile,      // the target is no file, and no folder with a file in its tree (a link that
                // leads nowhere is reported as a failure first)
  kSomeFailed,  // a tree's restoration: the tally's failed files (and folders that could not
                // be listed) were left, the rest restored
  kRefused,     // the size walk refused the tree before anything was written (RefuseSizing)
};

// The outcome of a protect or restore.
struct CommandResult {
  CommandStatus status = CommandStatus::kFailed;
  Tally tally;
  // The first failure reported during the command, or a single file's wrong password;
  // nothing when none was (kDone, kInUse, kRefused, and kNoFile but for a target link that
  // leads nowhere).
  std::optional<Failure> firstFailure;
};

// The verdict on a target against a password.
enum class Judgement {
  kProtected,           // the file, or the first file of the tree, has the password
  kFileNotProtected,    // a file without the password's check block
  kFolderNotProtected,  // a tree whose first file lacks it
  kInUse,               // the target file is held by another process
  kNothingToJudge,      // a target that is no file, and a tree without files
  kCannotJudge,         // the size walk refused the tree (RefuseSizing told why), or a folder
                        // of the tree could not be listed before a file decided
};

class Commands {
 public:
  Commands(platform::System& system, Host& host);
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  [[nodiscard]] CommandResult Run(CommandKind command, const std::string& target,
                                  const Password& password);
  [[nodiscard]] CommandResult Protect(const std::string& target, const Password& password) {
    return Run(CommandKind::kProtect, target, password);
  }
  [[nodiscard]] CommandResult Restore(const std::string& target, const Password& password) {
    return Run(CommandKind::kRestore, target, password);
  }
  // Reads at most the check block of one file; changes nothing.
  [[nodiscard]] Judgement Judge(const std::string& target, const Password& password);

 private:
  // Passes every event on to the front end's host and keeps the first failure.
  class Recorder final : public Host {
   public:
    explicit Recorder(Host& host) : host_(host) {}
    void Begin() { first_.reset(); }
    [[nodiscard]] const std::optional<Failure>& First() const { return first_; }

    void SetProgress(std::uint32_t position) override { host_.SetProgress(position); }
    void WrongPassword(const std::string& path) override;
    void RefuseSizing(const SizingRefusal& refusal) override { host_.RefuseSizing(refusal); }
    void ReportFailure(const Failure& failure) override;

   private:
    Host& host_;
    std::optional<Failure> first_;
  };

  [[nodiscard]] CommandResult RunOnTree(CommandKind command, const std::string& target,
                                        const Password& password);
  // What the target names: the file or folder a link leads to, else the path unchanged.
  // Nothing, after reporting the link with the system's reason (kCannotOpen), when the link
  // leads nowhere (its target is missing, a loop, out of reach): the target then names no
  // file and no folder, and nothing is probed or listed in its place.
  [[nodiscard]] std::optional<std::string> Resolved(const std::string& target);

  platform::System& system_;
  Recorder recorder_;
  Processor processor_;
};

}  // namespace sorvane::files
