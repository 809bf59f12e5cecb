// The resource script's main dialog agrees with the shared layout table: its size, and each
// control's identifier, text and rectangle in template order. This reads sorvane5.rc as text,
// so a script and a table that drift apart fail on Linux too; the Windows build's
// resources_test reads the compiled template against the same table.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/dialog_layout.h"

namespace sorvane::test {
namespace {

// One statement of a dialog template: its keyword and its comma-separated fields, with the
// quotes of texts removed and a trailing comment dropped.
struct Statement {
  std::string keyword;
  std::vector<std::string> fields;
};

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

Statement Parse(const std::string& line) {
  Statement statement;
  std::size_t at = line.find_first_not_of(" \t");
  const std::size_t end = line.find_first_of(" \t", at);
  statement.keyword = line.substr(at, end - at);
  std::string field;
  bool quoted = false;
  for (at = end; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '/' && at + 1 < line.size() && line[at + 1] == '/') {
      break;
    } else if (!quoted && c == ',') {
      statement.fields.push_back(Trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  statement.fields.push_back(Trim(field));
  return statement;
}

bool IsNumber(const std::string& text) {
  return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
}

// The lines of the main dialog's template: its header and the statements between BEGIN and END.
struct Template {
  std::string header;
  std::vector<Statement> controls;
};

Template MainDialogTemplate() {
  std::ifstream script(SORVANE_RC_FILE);
  EXPECT_TRUE(script) << SORVANE_RC_FILE;
  Template found;
  std::string line;
  bool inside = false;
  while (std::getline(script, line)) {
    if (line.rfind("IDD_MAIN_DIALOG ", 0) == 0) {
      found.header = line;
    } else if (!found.header.empty() && Trim(line) == "BEGIN") {
      inside = true;
    } else if (inside && Trim(line) == "END") {
      break;
    } else if (inside && !Trim(line).empty() && Trim(line).rfind("//", 0) != 0) {
      found.controls.push_back(Parse(line));
    }
  }
  return found;
}

TEST(ResourceScriptLayout, MainDialogAgreesWithTheLayoutTable) {
  const Template dialog = MainDialogTemplate();
  ASSERT_FALSE(dialog.header.empty()) << "no IDD_MAIN_DIALOG in the script";
  const layout::DialogRect& size = layout::kMainDialog;
  std::ostringstream wanted;
  wanted << size.x << ", " << size.y << ", " << size.width << ", " << size.height;
  EXPECT_NE(dialog.header.find(wanted.str()), std::string::npos) << dialog.header;

  const std::map<std::string, int> ids = {{"IDC_FILENAME", IDC_FILENAME},
                                          {"IDC_PASSWORD", IDC_PASSWORD},
                                          {"IDC_SELECT_FILE", IDC_SELECT_FILE},
                                          {"IDC_SELECT_FOLDER", IDC_SELECT_FOLDER},
                                          {"IDC_ENCRYPT", IDC_ENCRYPT},
                                          {"IDC_PROGRESS", IDC_PROGRESS},
                                          {"IDC_DECRYPT", IDC_DECRYPT},
                                          {"IDC_OPEN", IDC_OPEN},
                                          {"IDC_STATIC", IDC_STATIC}};
  ASSERT_EQ(dialog.controls.size(), std::size(layout::kMainDialogControls));
  for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
    const Statement& got = dialog.controls[i];
    const layout::ControlLayout& want = layout::kMainDialogControls[i];
    SCOPED_TRACE(got.keyword + " " + got.fields.front());
    // EDITTEXT has no text: its first field is the identifier.
    const bool hasText = got.keyword != "EDITTEXT";
    const std::string text = hasText ? got.fields[0] : "";
    const std::size_t idField = hasText ? 1 : 0;
    ASSERT_GT(got.fields.size(), idField);
    ASSERT_TRUE(ids.count(got.fields[idField])) << got.fields[idField];
    EXPECT_EQ(ids.at(got.fields[idField]), want.id);
    EXPECT_EQ(text, want.text);
    // The rectangle is the first four numbers after the identifier (a CONTROL's class and
    // style come between).
    std::vector<int> rect;
    for (std::size_t f = idField + 1; f < got.fields.size() && rect.size() < 4; ++f) {
      if (IsNumber(got.fields[f])) rect.push_back(std::stoi(got.fields[f]));
    }
    EXPECT_EQ(rect,
              (std::vector<int>{want.rect.x, want.rect.y, want.rect.width, want.rect.height}));
  }
}

}  // namespace
}  // namespace sorvane::test
