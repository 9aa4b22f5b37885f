// Dialog template 102 as the resource compiler built it into this program, held to the control
// table that every front end lays out: caption, size, font, styles, and each control's id, class,
// text, place and styles in template order.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "frontends/win32/win32_dialog_window.h"
#include "ui/control_table.h"

namespace firmlink::platform {

using frontends::kDialogTemplateId;
namespace {

// A name or an ordinal, as templates give classes and texts.
using NameOrOrdinal = std::variant<std::string, std::uint16_t>;

struct TemplateItem {
  std::uint32_t exStyle = 0;
  std::uint32_t style = 0;
  Rect rect;
  std::uint32_t id = 0;
  NameOrOrdinal windowClass;
  NameOrOrdinal text;
};

struct DialogTemplate {
  std::uint32_t exStyle = 0;
  std::uint32_t style = 0;
  Rect rect;
  std::string caption;
  int fontPoints = 0;
  std::string fontName;
  std::vector<TemplateItem> items;
};

// Reads the extended template form that the resource compiler writes for DIALOGEX.
class TemplateReader {
 public:
  explicit TemplateReader(const std::uint8_t* bytes) : bytes_(bytes) {}

  DialogTemplate Read() {
    DialogTemplate dialog;
    EXPECT_EQ(Word(), 1);       // version
    EXPECT_EQ(Word(), 0xFFFF);  // the extended form's signature
    Dword();                    // help id
    dialog.exStyle = Dword();
    dialog.style = Dword();
    const int count = Word();
    dialog.rect = ReadRect();
    EXPECT_EQ(ReadNameOrOrdinal(), NameOrOrdinal(""));  // no menu
    EXPECT_EQ(ReadNameOrOrdinal(), NameOrOrdinal(""));  // the dialog manager's own class
    dialog.caption = ReadString();
    dialog.fontPoints = Word();
    Word();    // weight
    at_ += 2;  // italic, character set
    dialog.fontName = ReadString();
    for (int i = 0; i < count; ++i) {
      at_ = (at_ + 3) & ~std::size_t{3};
      TemplateItem item;
      Dword();  // help id
      item.exStyle = Dword();
      item.style = Dword();
      item.rect = ReadRect();
      item.id = Dword();
      item.windowClass = ReadNameOrOrdinal();
      item.text = ReadNameOrOrdinal();
      at_ += Word();  // creation data
      dialog.items.push_back(item);
    }
    return dialog;
  }

 private:
  std::uint16_t Word() {
    std::uint16_t value;
    std::memcpy(&value, bytes_ + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::uint32_t Dword() {
    std::uint32_t value;
    std::memcpy(&value, bytes_ + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  int Short() { return static_cast<std::int16_t>(Word()); }
  Rect ReadRect() {
    Rect rect;
    rect.x = Short();
    rect.y = Short();
    rect.width = Short();
    rect.height = Short();
    return rect;
  }
  // The texts are plain ASCII: each UTF-16 unit becomes one character.
  std::string ReadString() {
    std::string text;
    while (const std::uint16_t unit = Word()) text.push_back(static_cast<char>(unit));
    return text;
  }
  NameOrOrdinal ReadNameOrOrdinal() {
    std::uint16_t first;
    std::memcpy(&first, bytes_ + at_, sizeof first);
    if (first == 0xFFFF) {
      at_ += 2;
      return Word();
    }
    return ReadString();  // a lone zero is the empty name
  }

  const std::uint8_t* bytes_;
  std::size_t at_ = 0;
};

// A predefined window class as a template may name it: by its ordinal, or by its name in any case.
bool IsClass(const NameOrOrdinal& windowClass, ControlKind kind) {
  std::uint16_t ordinal = 0;
  std::string name;
  switch (kind) {
    case ControlKind::kButton:
    case ControlKind::kGroupBox:
      ordinal = 0x80, name = "button";
      break;
    case ControlKind::kEdit:
      ordinal = 0x81, name = "edit";
      break;
    case ControlKind::kStatic:
    case ControlKind::kPicture:
      ordinal = 0x82, name = "static";
      break;
    case ControlKind::kListBox:
      ordinal = 0x83, name = "listbox";
      break;
    case ControlKind::kComboBox:
      ordinal = 0x85, name = "combobox";
      break;
    case ControlKind::kProgressBar:
      return false;  // never in the template
  }
  if (const auto* number = std::get_if<std::uint16_t>(&windowClass)) return *number == ordinal;
  std::string given = std::get<std::string>(windowClass);
  for (char& c : given) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return given == name;
}

DialogTemplate LoadTemplate() {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kDialogTemplateId), RT_DIALOG);
  if (found == nullptr) {
    ADD_FAILURE() << "no dialog template " << kDialogTemplateId << " in the program";
    return {};
  }
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
  return TemplateReader(bytes).Read();
}

TEST(Win32DialogTemplateTest, DialogIsTheTablesCaptionSizeStylesAndFont) {
  const DialogTemplate dialog = LoadTemplate();
  EXPECT_EQ(dialog.caption, ui::kDialogCaption);
  EXPECT_EQ(dialog.rect.width, ui::kDialogWidthDu);
  EXPECT_EQ(dialog.rect.height, ui::kDialogHeightDu);
  EXPECT_EQ(dialog.style, ui::kDialogStyle);
  EXPECT_EQ(dialog.exStyle, ui::kDialogExStyle);
  EXPECT_EQ(dialog.fontName, ui::kDialogFont);
  EXPECT_EQ(dialog.fontPoints, ui::kDialogFontPoints);
}

TEST(Win32DialogTemplateTest, ControlsAreTheTablesInTemplateOrder) {
  const DialogTemplate dialog = LoadTemplate();
  ASSERT_EQ(dialog.items.size(), ui::kTemplateControls.size());
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    const TemplateItem& item = dialog.items[i];
    const ControlSpec& spec = ui::kTemplateControls[i];
    SCOPED_TRACE(testing::Message() << "control " << i + 1 << ", id " << spec.id);
    EXPECT_EQ(item.id, static_cast<std::uint32_t>(spec.id));
    EXPECT_TRUE(IsClass(item.windowClass, spec.kind));
    // the picture's text names its bitmap resource
    const NameOrOrdinal text = spec.kind == ControlKind::kPicture
                                   ? NameOrOrdinal(static_cast<std::uint16_t>(ui::kLogoResource))
                                   : NameOrOrdinal(spec.text);
    EXPECT_EQ(item.text, text);
    EXPECT_EQ(item.rect.x, spec.rect.x);
    EXPECT_EQ(item.rect.y, spec.rect.y);
    EXPECT_EQ(item.rect.width, spec.rect.width);
    EXPECT_EQ(item.rect.height, spec.rect.height);
    EXPECT_EQ(item.style, spec.style);
    EXPECT_EQ(item.exStyle, spec.exStyle);
  }
}

}  // namespace
}  // namespace firmlink::platform
