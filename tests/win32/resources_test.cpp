// The compiled resources of Sorvane５.exe, read back from this test program (which links
// the same resource script): both dialog templates control by control (the main one against
// the shared layout table), the about item's
// text, the icon's images, the manifest and the version resource. Texts are compared with
// the program's texts table.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/wide_text.h"
#include "resources/dialog_layout.h"
#include "resources/resource.h"
#include "resources/texts.h"

namespace {

using sorvane::platform::win32::Narrow;
namespace layout = sorvane::layout;
namespace texts = sorvane::texts;

// The ordinals a dialog template uses for the predefined button, edit and static window classes;
// ClassOf maps them to names.
constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

// The raw bytes of one resource of this program.
std::vector<std::uint8_t> Resource(const wchar_t* type, const wchar_t* name) {
  // A null module means the executable of the current process, that is this test program. A
  // resource that is not found gives an empty vector, which each caller's
  // ASSERT_FALSE(bytes.empty()) turns into a failure.
  const HRSRC found = FindResourceW(nullptr, name, type);
  if (found == nullptr) return {};
  // SizeofResource gives the length, and the bytes are copied into a vector that the reader walks.
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
  return std::vector<std::uint8_t>(data, data + SizeofResource(nullptr, found));
}

// Reads a dialog template's fields in order.
class TemplateReader {
 public:
  // Only a reference is kept, so the vector must outlive the reader; each test keeps it in a local
  // declared before the reader.
  explicit TemplateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  template <typename T>
  T Get() {
    T value{};
    if (at_ + sizeof(T) > bytes_.size()) throw std::out_of_range("template ends early");
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  // A zero-terminated UTF-16 string, as UTF-8.
  std::string Text() {
    // Reads 16-bit units up to a zero one; wchar_t is 16 bits on Windows, so each unit is one
    // UTF-16 code unit. Narrow turns the result into UTF-8 for comparison with the texts table.
    std::wstring text;
    for (wchar_t c = static_cast<wchar_t>(Get<WORD>()); c != 0;
         c = static_cast<wchar_t>(Get<WORD>())) {
      text += c;
    }
    return Narrow(text);
  }
  // A field that is an ordinal (0xFFFF then the number) or a string: the number, or the
  // string with ordinal 0; an empty field reads as ordinal 0 and "".
  std::pair<WORD, std::string> OrdinalOrText() {
    // After 0xFFFF comes an ordinal, so FF FF 80 00 gives {0x0080, ""}. Otherwise the word just
    // read was the string's first unit or its terminator, so the reader steps back one word before
    // reading the text.
    const WORD first = Get<WORD>();
    if (first == 0xFFFF) return {Get<WORD>(), ""};
    at_ -= sizeof(WORD);
    return {0, Text()};
  }
  // Rounds the offset up to a multiple of 4, e.g. 37 becomes 40 and 40 stays 40. Offsets count
  // from the start of the resource's bytes.
  void AlignDword() { at_ = (at_ + 3) & ~std::size_t{3}; }
  // Not bounds-checked; a skip past the end shows up as an exception on the next Get.
  void Skip(std::size_t bytes) { at_ += bytes; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// Holds the fields of an item from either kind of template. id is an int so that it can take the
// extended template's DWORD identifier as well as the classic one's WORD.
struct Control {
  DWORD exStyle;
  DWORD style;
  short x, y, cx, cy;
  int id;
  WORD classAtom;
  std::string className;
  WORD textOrdinal;
  std::string text;
};

// Lowers ASCII letters only; the bytes of non-ASCII UTF-8 characters pass through unchanged.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// A control's window class by name: the predefined classes' atoms stand for their names,
// which Windows matches without regard to case.
std::string ClassOf(const Control& control) {
  // Predefined atoms become lower-case names and named classes are lowered, so an item that names
  // BUTTON as a string still matches an expected kButton atom.
  switch (control.classAtom) {
    case kButton:
      return "button";
    case kEdit:
      return "edit";
    case kStatic:
      return "static";
    default:
      return Lower(control.className);
  }
}

void ExpectControl(const Control& actual, const Control& expected) {
  SCOPED_TRACE("control " + std::to_string(expected.id) + " \"" + expected.text + "\"");
  EXPECT_EQ(actual.id, expected.id);
  EXPECT_EQ(ClassOf(actual), ClassOf(expected));
  EXPECT_EQ(actual.textOrdinal, expected.textOrdinal);
  EXPECT_EQ(actual.text, expected.text);
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.cx, expected.cx);
  EXPECT_EQ(actual.cy, expected.cy);
  EXPECT_EQ(actual.style, expected.style) << std::hex << actual.style;
  EXPECT_EQ(actual.exStyle, expected.exStyle) << std::hex << actual.exStyle;
}

// Every control in both dialogs carries these two styles.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The window class a template gives each kind of control: a predefined class's atom, or a name.
std::pair<WORD, std::string> ClassOfKind(layout::Kind kind) {
  // Default and ordinary buttons share the button class and differ only in style
  // (BS_DEFPUSHBUTTON). The progress bar has no predefined atom, so it is named by its
  // common-control class.
  switch (kind) {
    case layout::Kind::kButton:
    case layout::Kind::kDefaultButton:
      return {kButton, ""};
    case layout::Kind::kEdit:
      return {kEdit, ""};
    case layout::Kind::kLabel:
      return {kStatic, ""};
    case layout::Kind::kProgress:
      return {0, "msctls_progress32"};
  }
  // Reached only for a value outside the enum. The atom 0 and empty name it gives match no control
  // read from a template.
  return {0, ""};
}

TEST(MainDialogTemplateTest, MatchesTheLayoutControlByControl) {
  const std::vector<std::uint8_t> bytes = Resource(RT_DIALOG, MAKEINTRESOURCEW(IDD_MAIN_DIALOG));
  ASSERT_FALSE(bytes.empty());
  TemplateReader r(bytes);
  // Version 1 followed by the 0xFFFF signature marks the extended DLGTEMPLATEEX layout. Its next
  // fields are the help id, the extended styles and then the style.
  EXPECT_EQ(r.Get<WORD>(), 1);       // dlgVer: an extended template
  EXPECT_EQ(r.Get<WORD>(), 0xFFFF);  // signature
  EXPECT_EQ(r.Get<DWORD>(), 0u);     // help id
  EXPECT_EQ(r.Get<DWORD>(), DWORD{WS_EX_APPWINDOW | WS_EX_ACCEPTFILES});
  EXPECT_EQ(r.Get<DWORD>(),
            DWORD{DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU});
  const WORD count = r.Get<WORD>();
  // A hard assertion, because the loop below reads exactly as many items as the expected list
  // holds.
  ASSERT_EQ(count, 10);
  EXPECT_EQ(r.Get<short>(), 0);
  EXPECT_EQ(r.Get<short>(), 0);
  EXPECT_EQ(r.Get<short>(), layout::kMainDialog.width);
  EXPECT_EQ(r.Get<short>(), layout::kMainDialog.height);
  EXPECT_EQ(r.OrdinalOrText(), (std::pair<WORD, std::string>{0, ""}));  // no menu
  EXPECT_EQ(r.OrdinalOrText(), (std::pair<WORD, std::string>{0, ""}));  // the dialog class
  // DS_SETFONT makes a font follow the title: point size, weight, italic flag, character set and
  // face name, in that order, in an extended template.
  EXPECT_EQ(r.Text(), texts::kDialogTitle);
  EXPECT_EQ(r.Get<WORD>(), 9);    // points
  EXPECT_EQ(r.Get<WORD>(), 400);  // normal weight
  EXPECT_EQ(r.Get<BYTE>(), 0);    // not italic
  EXPECT_EQ(r.Get<BYTE>(), DEFAULT_CHARSET);
  EXPECT_EQ(r.Text(), "ＭＳ Ｐゴシック");

  // The styles of each control, in the order of the shared layout table, which gives the
  // identifiers, rectangles, texts and classes.
  const DWORD tab = WS_TABSTOP;
  const DWORD frame = WS_EX_DLGMODALFRAME;
  const struct {
    DWORD exStyle;
    DWORD style;
  } styles[] = {
      {0, kChild | tab | BS_PUSHBUTTON},
      {0, kChild | tab | BS_PUSHBUTTON},
      {0, kChild | tab | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL | ES_PASSWORD},
      {frame, kChild | tab | BS_DEFPUSHBUTTON},
      {frame, kChild | tab | BS_PUSHBUTTON},
      {0, kChild | tab | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL},
      {0, kChild | WS_GROUP | SS_LEFT},
      {0, kChild | WS_GROUP | SS_LEFT},
      {0, kChild | WS_BORDER},
      {frame, kChild | tab | BS_PUSHBUTTON},
  };
  // Ties the styles table to the layout table, so index i is valid in both inside the loop.
  ASSERT_EQ(std::size(styles), std::size(layout::kMainDialogControls));
  std::vector<Control> expected;
  for (std::size_t i = 0; i < std::size(styles); ++i) {
    const layout::ControlLayout& c = layout::kMainDialogControls[i];
    const auto [atom, className] = ClassOfKind(c.kind);
    // Template coordinates are 16-bit dialog units, hence the casts to short. textOrdinal 0 marks
    // each text as a string rather than a resource ordinal.
    expected.push_back({styles[i].exStyle, styles[i].style, static_cast<short>(c.rect.x),
                        static_cast<short>(c.rect.y), static_cast<short>(c.rect.width),
                        static_cast<short>(c.rect.height), c.id, atom, className, 0, c.text});
  }
  for (const Control& want : expected) {
    // Each item of a template starts on a 4-byte boundary after the variable-length strings before
    // it.
    r.AlignDword();
    Control got{};
    // DLGITEMTEMPLATEEX order: help id, extended style, style, rectangle, a 32-bit identifier,
    // class, text, and a count of creation-data bytes.
    r.Get<DWORD>();  // help id
    got.exStyle = r.Get<DWORD>();
    got.style = r.Get<DWORD>();
    got.x = r.Get<short>();
    got.y = r.Get<short>();
    got.cx = r.Get<short>();
    got.cy = r.Get<short>();
    got.id = static_cast<int>(r.Get<DWORD>());
    std::tie(got.classAtom, got.className) = r.OrdinalOrText();
    std::tie(got.textOrdinal, got.text) = r.OrdinalOrText();
    // Skipping the creation data by its count leaves the reader at the end of this item, ready for
    // the next alignment.
    r.Skip(r.Get<WORD>());  // creation data
    ExpectControl(got, want);
  }
}

TEST(AboutBoxTemplateTest, MatchesTheLayoutControlByControl) {
  const std::vector<std::uint8_t> bytes = Resource(RT_DIALOG, MAKEINTRESOURCEW(IDD_ABOUTBOX));
  ASSERT_FALSE(bytes.empty());
  TemplateReader r(bytes);
  // A classic DLGTEMPLATE has no version or signature and puts the style before the extended
  // style. Its font carries only a point size and a face name.
  EXPECT_EQ(r.Get<DWORD>(), DWORD{DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU});
  EXPECT_EQ(r.Get<DWORD>(), 0u);  // extended styles
  ASSERT_EQ(r.Get<WORD>(), 4);
  EXPECT_EQ(r.Get<short>(), 0);
  EXPECT_EQ(r.Get<short>(), 0);
  // The about box's size is checked against fixed numbers, 235 by 55 dialog units, not against the
  // layout table.
  EXPECT_EQ(r.Get<short>(), 235);
  EXPECT_EQ(r.Get<short>(), 55);
  EXPECT_EQ(r.OrdinalOrText(), (std::pair<WORD, std::string>{0, ""}));
  EXPECT_EQ(r.OrdinalOrText(), (std::pair<WORD, std::string>{0, ""}));
  EXPECT_EQ(r.Text(), texts::kAboutTitle);
  EXPECT_EQ(r.Get<WORD>(), 9);
  EXPECT_EQ(r.Text(), "ＭＳ Ｐゴシック");

  // Identifiers are 16 bits in a classic template: IDC_STATIC reads as 0xFFFF.
  const Control expected[] = {
      {.exStyle = 0,
       .style = kChild | SS_ICON,
       .x = 11,
       .y = 17,
       .cx = 20,
       .cy = 20,
       .id = 0xFFFF,
       .classAtom = kStatic,
       .className = "",
       .textOrdinal = IDR_MAINFRAME,
       .text = ""},
      {.exStyle = 0,
       .style = kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX,
       .x = 40,
       .y = 10,
       .cx = 119,
       .cy = 8,
       .id = 0xFFFF,
       .classAtom = kStatic,
       .className = "",
       .textOrdinal = 0,
       .text = texts::kAboutVersion},
      {.exStyle = 0,
       .style = kChild | WS_GROUP | SS_LEFT,
       .x = 40,
       .y = 25,
       .cx = 119,
       .cy = 8,
       .id = 0xFFFF,
       .classAtom = kStatic,
       .className = "",
       .textOrdinal = 0,
       .text = texts::kAboutNotice},
      {.exStyle = 0,
       .style = kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON,
       .x = 178,
       .y = 7,
       .cx = 50,
       .cy = 14,
       .id = IDOK,
       .classAtom = kButton,
       .className = "",
       .textOrdinal = 0,
       .text = texts::kButtonOk},
  };
  for (const Control& want : expected) {
    r.AlignDword();
    Control got{};
    // A classic item has no help id, gives the style before the extended style, and stores a
    // 16-bit identifier.
    got.style = r.Get<DWORD>();
    got.exStyle = r.Get<DWORD>();
    got.x = r.Get<short>();
    got.y = r.Get<short>();
    got.cx = r.Get<short>();
    got.cy = r.Get<short>();
    got.id = r.Get<WORD>();
    std::tie(got.classAtom, got.className) = r.OrdinalOrText();
    std::tie(got.textOrdinal, got.text) = r.OrdinalOrText();
    r.Skip(r.Get<WORD>());
    ExpectControl(got, want);
  }
}

TEST(ResourceTextsTest, AboutItemStringIsTheTextsTableEntry) {
  wchar_t text[256] = {};
  // LoadStringW returns the number of characters copied, and 0 when the string is absent.
  ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, text, 256), 0);
  EXPECT_EQ(Narrow(text), texts::kAboutItem);
}

TEST(IconTest, HoldsA32And16PixelImageOf16Colours) {
  const std::vector<std::uint8_t> group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME));
  // Checks there is room for the 6-byte directory header and two 14-byte entries before any of
  // them is read; the entry count is the word at offset 4.
  ASSERT_GE(group.size(), 6u + 2 * 14u);
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, sizeof(count));
  ASSERT_EQ(count, 2);
  const int sizes[] = {32, 16};
  for (int i = 0; i < 2; ++i) {
    const std::uint8_t* entry = group.data() + 6 + 14 * i;
    // Each entry holds its width, height and colour count in its first three bytes, and its bits
    // per pixel in the word at offset 6. Sixteen colours need 4 bits.
    EXPECT_EQ(entry[0], sizes[i]);  // width
    EXPECT_EQ(entry[1], sizes[i]);  // height
    EXPECT_EQ(entry[2], 16);        // colours
    WORD bits = 0;
    std::memcpy(&bits, entry + 6, sizeof(bits));
    EXPECT_EQ(bits, 4);
  }
  // Loading the 16-pixel image checks that the image data itself can be loaded, not just the
  // directory; the handle is then destroyed.
  const HICON icon = static_cast<HICON>(LoadImageW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 16, 16, 0));
  EXPECT_NE(icon, nullptr);
  if (icon != nullptr) DestroyIcon(icon);
}

TEST(ManifestTest, AsksForNoElevationDeclaresDpiAwarenessAndNoDependentAssembly) {
  const std::vector<std::uint8_t> bytes =
      Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST, id 1
  // The manifest's bytes are treated as text. A missing manifest gives an empty string, so the
  // first three checks fail.
  const std::string manifest(bytes.begin(), bytes.end());
  EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
  EXPECT_NE(manifest.find(R"(uiAccess="false")"), std::string::npos);
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
  EXPECT_EQ(manifest.find("dependentAssembly"), std::string::npos);
}

TEST(VersionResourceTest, CarriesTheVersionsAndJapaneseStrings) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const DWORD size = GetFileVersionInfoSizeW(self, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, info.data()));

  // Points into info, which stays alive to the end of the test.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD{MAKELONG(0, 2)});
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD{MAKELONG(4, 0)});
  EXPECT_EQ(fixed->dwProductVersionMS, DWORD{MAKELONG(2, 5)});
  EXPECT_EQ(fixed->dwProductVersionLS, DWORD{MAKELONG(4, 0)});
  EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  // One language and code page pair: 0x0411 with code page 1200. The string-table key below writes
  // them as 0411 and 04B0, the hexadecimal form of 1200.
  EXPECT_EQ(translation[0], 0x0411);
  EXPECT_EQ(translation[1], 1200);

  const struct {
    const wchar_t* key;
    std::string value;
  } strings[] = {
      {L"FileVersion", "2.0.0.4"},
      {L"ProductVersion", "5.2.0.4"},
      {L"ProductName", texts::kDialogTitle},
      {L"OriginalFilename", texts::kVersionOriginalFilename},
      {L"FileDescription", texts::kVersionDescription},
      {L"Comments", texts::kVersionComments},
      {L"CompanyName", texts::kVersionCompany},
      {L"InternalName", texts::kVersionInternalName},
      {L"LegalCopyright", texts::kAboutNotice},
  };
  for (const auto& entry : strings) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + entry.key;
    wchar_t* value = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
        << Narrow(entry.key);
    EXPECT_EQ(Narrow(value), entry.value) << Narrow(entry.key);
  }
}

}  // namespace
