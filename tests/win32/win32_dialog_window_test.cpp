// The dialog in its Win32 window, on the simulated bus with no device attached: the controls show
// the model, later changes reach them, the window's messages reach the dialog, the path the user
// types goes back into the model, and the window shows only while the modal run lasts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frontends/win32/win32_dialog_window.h"
#include "link/link_state.h"
#include "platform/win32/win32_window_system.h"
#include "sim/sim_bus.h"
#include "ui/artwork.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::platform {

using frontends::Win32DialogWindow;

// Found by argument lookup, next to the type.
bool operator==(const Message& a, const Message& b) {
  return a.kind == b.kind && a.id == b.id && a.code == b.code && a.deviceType == b.deviceType;
}

void PrintTo(const Message& message, std::ostream* out) {
  *out << "{kind " << static_cast<int>(message.kind) << ", id " << message.id << ", code 0x"
       << std::hex << message.code << ", type " << std::dec << message.deviceType << "}";
}

namespace {

std::string Shown(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Every pixel as 0x00RRGGBB, rows from the top, as the artwork gives them; empty for no bitmap.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap) {
  BITMAP size{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof size, &size) == 0) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.bmWidth;
  info.bmiHeader.biHeight = -size.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.bmWidth) *
                                    static_cast<std::size_t>(size.bmHeight));
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.bmHeight), pixels.data(),
                             &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != size.bmHeight) return {};
  for (std::uint32_t& pixel : pixels) pixel &= 0x00FFFFFFU;
  return pixels;
}

std::vector<std::uint32_t> IconPixels(HICON icon) {
  ICONINFO parts{};
  if (!GetIconInfo(icon, &parts)) return {};
  std::vector<std::uint32_t> pixels = PixelsOf(parts.hbmColor);
  DeleteObject(parts.hbmColor);
  DeleteObject(parts.hbmMask);
  return pixels;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class Win32DialogWindowTest : public ::testing::Test {
 protected:
  Win32DialogWindowTest() {
    dialog_ = std::make_unique<ui::CFirmlinkDlg>(*link_, bus_, windowSystem_, "firmlink");
    window_ = std::make_unique<Win32DialogWindow>(*dialog_, windowSystem_);
  }
  ~Win32DialogWindowTest() override { bus_.SetChangeListener({}); }

  void SetUp() override {
    ASSERT_NE(window_->Window(), nullptr);
    dialog_->OnInitDialog();
  }

  Control& Item(int id) { return *dialog_->Controls().Item(id); }
  HWND Of(const Control& control) { return window_->WindowOf(control); }
  HWND Of(int id) { return Of(Item(id)); }
  HWND Of(ui::Created which) { return Of(dialog_->Created(which)); }

  sim::SimBus bus_;
  std::unique_ptr<LinkState> link_ = std::make_unique<LinkState>();
  Win32WindowSystem windowSystem_;
  std::unique_ptr<ui::CFirmlinkDlg> dialog_;
  std::unique_ptr<Win32DialogWindow> window_;
};

TEST_F(Win32DialogWindowTest, ControlsShowTheInitialisedDialog) {
  for (const Control& control : dialog_->Controls().Controls()) {
    SCOPED_TRACE(testing::Message() << "id " << control.Id() << " " << control.Spec().text);
    HWND shown = Of(control);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(GetDlgCtrlID(shown), control.Id());
    EXPECT_EQ(IsWindowEnabled(shown) != FALSE, control.Enabled());
    if (control.Kind() != ControlKind::kPicture && control.Kind() != ControlKind::kProgressBar) {
      EXPECT_EQ(Shown(shown), control.Text());
    }
  }
  EXPECT_FALSE(dialog_->Created(ui::Created::kMessageEdit).Text().empty());

  // the created controls at their pixel rectangles, given for the 96-DPI font's 6 × 13 base
  // units, scaled to the dialog font's as the dialog manager measured them; with their styles
  RECT baseUnits{0, 0, 4, 8};
  MapDialogRect(window_->Window(), &baseUnits);
  const auto scaleX = [&](int x) { return MulDiv(x, baseUnits.right, 6); };
  const auto scaleY = [&](int y) { return MulDiv(y, baseUnits.bottom, 13); };
  for (std::size_t i = 0; i < ui::kCreatedControls.size(); ++i) {
    const ControlSpec& spec = ui::kCreatedControls[i];
    HWND shown = Of(static_cast<ui::Created>(i));
    SCOPED_TRACE(i);
    RECT rect;
    GetWindowRect(shown, &rect);
    MapWindowPoints(nullptr, window_->Window(), reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, scaleX(spec.rect.x));
    EXPECT_EQ(rect.top, scaleY(spec.rect.y));
    EXPECT_EQ(rect.right, scaleX(spec.rect.x + spec.rect.width));
    EXPECT_EQ(rect.bottom, scaleY(spec.rect.y + spec.rect.height));
    const auto style = static_cast<std::uint32_t>(GetWindowLongA(shown, GWL_STYLE));
    EXPECT_EQ(style & ~WS_DISABLED, spec.style);
  }

  // the artwork's pictures, through the program's resources: the window's icon at the system's
  // size, and the resource drawn at each of its sizes
  auto* icon = reinterpret_cast<HICON>(SendMessageA(window_->Window(), WM_GETICON, ICON_BIG, 0));
  EXPECT_EQ(IconPixels(icon), ui::DrawIcon(GetSystemMetrics(SM_CXICON)).rgb);
  for (int size : ui::kIconSizes) {
    SCOPED_TRACE(size);
    auto* sized = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr),
                                                MAKEINTRESOURCEA(ui::kIconResource), IMAGE_ICON,
                                                size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(IconPixels(sized), ui::DrawIcon(size).rgb);
    DestroyIcon(sized);
  }
  auto* logo =
      reinterpret_cast<HBITMAP>(SendMessageA(Of(ui::IDC_LOGO), STM_GETIMAGE, IMAGE_BITMAP, 0));
  EXPECT_EQ(PixelsOf(logo), ui::DrawLogo().rgb);
}

TEST_F(Win32DialogWindowTest, LaterChangesOfTheModelReachTheControls) {
  Item(ui::IDC_UPGRADE).Enable(true);
  EXPECT_TRUE(IsWindowEnabled(Of(ui::IDC_UPGRADE)));
  dialog_->Created(ui::Created::kPercentEdit).SetText("42 %");
  EXPECT_EQ(Shown(Of(ui::Created::kPercentEdit)), "42 %");

  Control& bar = dialog_->Created(ui::Created::kProgressBar);
  bar.SetRange(0, 1015);
  bar.SetStep(1);
  bar.SetPos(10);
  bar.StepIt();
  HWND shownBar = Of(ui::Created::kProgressBar);
  EXPECT_EQ(SendMessageA(shownBar, PBM_GETPOS, 0, 0), 11);
  EXPECT_EQ(SendMessageA(shownBar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageA(shownBar, PBM_GETRANGE, FALSE, 0), 1015);

  Control& list = Item(ui::IDC_DEVICE_PATH_LIST);
  list.AddItem("b-path");
  list.AddItem("A-path");
  list.Select(1);
  HWND shownList = Of(list);
  ASSERT_EQ(SendMessageA(shownList, LB_GETCOUNT, 0, 0), 2);
  char entry[32] = {};
  SendMessageA(shownList, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(entry));
  EXPECT_STREQ(entry, "A-path");
  EXPECT_EQ(SendMessageA(shownList, LB_GETCURSEL, 0, 0), 1);

  Control& combo = Item(ui::IDC_DEVICE_NAME_COMBO);
  combo.AddItem("Norvane is connected");
  combo.Select(0);
  EXPECT_EQ(SendMessageA(Of(combo), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Shown(Of(combo)), "Norvane is connected");

  const auto type = [](HWND button) {
    return static_cast<std::uint32_t>(GetWindowLongA(button, GWL_STYLE)) & BS_TYPEMASK;
  };
  dialog_->Controls().SetDefaultLook(&Item(ui::IDC_BROWSE));
  EXPECT_EQ(type(Of(ui::IDC_BROWSE)), static_cast<std::uint32_t>(BS_DEFPUSHBUTTON));
  dialog_->Controls().SetDefaultLook(&Item(ui::IDC_UPGRADE));
  EXPECT_EQ(type(Of(ui::IDC_BROWSE)), static_cast<std::uint32_t>(BS_PUSHBUTTON));
  EXPECT_EQ(type(Of(ui::IDC_UPGRADE)), static_cast<std::uint32_t>(BS_DEFPUSHBUTTON));
}

TEST_F(Win32DialogWindowTest, WindowMessagesReachTheDialogAsItsMessages) {
  std::vector<Message> seen;
  windowSystem_.Loop().SetDispatcher([&](const Message& message) { seen.push_back(message); });
  HWND dialog = window_->Window();
  DEV_BROADCAST_HDR interfaceHeader{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVICEINTERFACE, 0};
  DEV_BROADCAST_HDR volumeHeader{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
  const auto send = [dialog](UINT message, WPARAM wParam, LPARAM lParam) {
    return [=] { SendMessageA(dialog, message, wParam, lParam); };
  };
  // keys go through the loop, where the window and the dialog's keyboard handling turn them into
  // commands (the window contract has the cases of Enter)
  const auto press = [this](int key) {
    return [this, key] {
      PostMessageA(Of(ui::IDC_DEVICE_STATUS), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
      windowSystem_.Loop().PumpPending();
    };
  };
  const struct {
    const char* name;
    std::function<void()> act;
    Message expected;
  } cases[] = {
      {"button click",
       send(WM_COMMAND, MAKEWPARAM(ui::IDC_BROWSE, BN_CLICKED),
            reinterpret_cast<LPARAM>(Of(ui::IDC_BROWSE))),
       Message::Command(ui::IDC_BROWSE, 0)},
      {"list selection change",
       send(WM_COMMAND, MAKEWPARAM(ui::IDC_DEVICE_PATH_LIST, LBN_SELCHANGE),
            reinterpret_cast<LPARAM>(Of(ui::IDC_DEVICE_PATH_LIST))),
       Message::Command(ui::IDC_DEVICE_PATH_LIST, LBN_SELCHANGE)},
      {"Enter", press(VK_RETURN), Message::Command(IDOK, 0)},
      {"Esc", press(VK_ESCAPE), Message::Command(IDCANCEL, 0)},
      {"system menu Close", send(WM_SYSCOMMAND, SC_CLOSE, 0),
       Message{MessageKind::kSysCommand, 0, SC_CLOSE, 0}},
      {"close request", send(WM_CLOSE, 0, 0), Message{MessageKind::kClose}},
      {"interface arrival",
       send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&interfaceHeader)),
       Message::DeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE)},
      {"volume removal",
       send(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volumeHeader)),
       Message::DeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME)},
      {"device tree changed", send(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0),
       Message::DeviceChange(DBT_DEVNODES_CHANGED, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    c.act();
    EXPECT_EQ(seen, std::vector<Message>{c.expected});
  }
  // the platform closed nothing: the dialog's own handling decides
  EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(Win32DialogWindowTest, TypedPathGoesIntoTheModelAndTheModelsOwnIsNotEchoed) {
  Control& path = dialog_->Created(ui::Created::kPathEdit);
  HWND edit = Of(ui::Created::kPathEdit);
  path.SetText("C:\\Images\\Device.bin");
  EXPECT_EQ(path.Text(), "C:\\Images\\Device.bin");
  // the field's case conversion is the platform's to apply to what it shows
  EXPECT_EQ(Lower(Shown(edit)), Lower(path.Text()));

  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("D:\\other.bin"));
  EXPECT_EQ(path.Text(), Shown(edit));
  EXPECT_EQ(Lower(path.Text()), "d:\\other.bin");
}

TEST_F(Win32DialogWindowTest, WindowShowsWhileTheModalRunLasts) {
  HWND dialog = window_->Window();
  EXPECT_FALSE(IsWindowVisible(dialog));
  windowSystem_.SetBusyPointer(true);

  bool visible = false;
  HWND focus = nullptr;
  bool busy = true;
  MessageLoop& loop = windowSystem_.Loop();
  // showing the window moves the focus, and the controls notify the dialog of it
  constexpr int kProbe = 0x7FFF;
  loop.SetDispatcher([&](const Message& message) {
    if (message.id != kProbe) return;
    visible = IsWindowVisible(dialog) != FALSE;
    focus = GetFocus();
    busy = windowSystem_.Busy();
    loop.EndModal(5);
  });
  loop.Post(Message::Command(kProbe));
  EXPECT_EQ(loop.RunModal(), 5);

  EXPECT_TRUE(visible);
  EXPECT_EQ(focus, Of(ui::IDC_DEVICE_STATUS));
  EXPECT_FALSE(busy);
  EXPECT_FALSE(IsWindowVisible(dialog));
}

}  // namespace
}  // namespace firmlink::platform
