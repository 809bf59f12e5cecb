#pragma once
// A View that records every call and answers from a script, and a scene that puts a CMyDlg
// over it with the real system (behind a FaultySystem) and a temporary folder.

#include <gmock/gmock.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faulty_system.h"
#include "files/protect.h"
#include "platform/native.h"
#include "test_support.h"
#include "ui/my_dlg.h"
#include "ui/view.h"

namespace sorvane::ui::test {

struct BoxShown {
  BoxKind kind;
  std::string text;
  std::string caption;
};

inline void PrintTo(const BoxShown& box, std::ostream* os) {
  *os << "box(" << static_cast<int>(box.kind) << ", \"" << box.text << "\", \"" << box.caption
      << "\")";
}

inline ::testing::Matcher<BoxShown> BoxIs(BoxKind kind, ::testing::Matcher<std::string> text,
                                          const std::string& caption) {
  using ::testing::Field;
  return ::testing::AllOf(Field(&BoxShown::kind, kind), Field(&BoxShown::text, text),
                          Field(&BoxShown::caption, caption));
}

class FakeView final : public View {
 public:
  // --- What the dialog did --------------------------------------------------------------
  std::map<ControlId, std::string> fields;
  int passwordLimit = 0;
  std::vector<BoxShown> boxes;
  std::vector<ControlId> focus;
  std::map<ControlId, ButtonStyle> styles;  // the last style given to each button
  std::vector<std::uint32_t> positions;
  // Boxes, bar changes and focus moves in the order they came: "box", "range 0..100",
  // "pos N", "focus N".
  std::vector<std::string> events;
  std::vector<std::string> pickerStarts;
  std::vector<std::string> browserStarts;
  std::vector<std::string> browserTitles;
  std::vector<std::string> opened;
  int abouts = 0;
  int ends = 0;

  // --- Script ---------------------------------------------------------------------------
  std::deque<Answer> answers;  // for questions, in order; Yes once they run out
  std::optional<std::string> picked;
  std::optional<std::string> browsed;

  // What the user types into the two fields.
  void Type(const std::string& path, const std::string& password) {
    fields[ControlId::kFileName] = path;
    fields[ControlId::kPassword] = password;
  }

  std::string FieldText(ControlId field) override { return fields[field]; }
  void SetFieldText(ControlId field, const std::string& text) override { fields[field] = text; }
  void SetPasswordLimit(int bytes) override { passwordLimit = bytes; }
  void SetFocus(ControlId control) override {
    focus.push_back(control);
    events.push_back("focus " + std::to_string(static_cast<int>(control)));
  }
  void SetButtonStyle(ControlId button, ButtonStyle style) override { styles[button] = style; }
  Answer MessageBox(BoxKind kind, const std::string& text, const std::string& caption) override {
    boxes.push_back({kind, text, caption});
    events.push_back("box");
    if (kind != BoxKind::kQuestion) return Answer::kOk;
    if (answers.empty()) return Answer::kYes;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void SetProgressRange(int low, int high) override {
    events.push_back("range " + std::to_string(low) + ".." + std::to_string(high));
  }
  void SetProgressPos(std::uint32_t position) override {
    positions.push_back(position);
    events.push_back("pos " + std::to_string(position));
  }
  std::optional<std::string> PickFile(const std::string& initialPath) override {
    pickerStarts.push_back(initialPath);
    return picked;
  }
  std::optional<std::string> BrowseForFolder(const std::string& initialPath,
                                             const std::string& title) override {
    browserStarts.push_back(initialPath);
    browserTitles.push_back(title);
    return browsed;
  }
  void ShellOpen(const std::string& path) override { opened.push_back(path); }
  void ShowAbout() override { ++abouts; }
  void EndDialog() override { ++ends; }
};

// The program "lives" in <temp>/prog/sorvane5, so its settings file is <temp>/prog/zqa.dat
// and its notices are captioned "sorvane5". The user's configuration folder, used when the
// program's folder is not writable, is <temp>/config (ConfigSettingsFile).
struct Scene {
  Scene() {
    sorvane::test::MakeFolder(dir / "prog");
    system.SetProgramPath(dir / "prog/sorvane5");
    SetConfigFolder(dir / "config");
  }
  // Where an installed copy keeps its settings, on either platform.
  void SetConfigFolder(const std::string& folder) {
    for (const char* base : {"XDG_CONFIG_HOME", "APPDATA"}) {
      system.SetEnvironmentVariable(base, folder);
    }
  }
  [[nodiscard]] std::string ConfigSettingsFile() const {
    return dir / ("config/" + NativeSettingsRule().appFolder + "/zqa.dat");
  }
  [[nodiscard]] std::string SettingsFile() const { return dir / "prog/zqa.dat"; }

  sorvane::test::TempDir dir;
  std::unique_ptr<platform::System> native = platform::MakeNativeSystem();
  platform::FaultySystem system{*native};
  FakeView view;
  CMyDlg dlg{view, system};
  std::unique_ptr<sorvane::test::FileHolder> holder;  // a second process holding a file
};

inline constexpr const char* kAppName = "sorvane5";
inline constexpr const char* kPassword = "abcdefgh";
inline constexpr const char* kOtherPassword = "zyxwvuts";

// Protects the file in place with the password through the real file layer.
void Protect(platform::System& system, const std::string& path, const std::string& password);

}  // namespace sorvane::ui::test
