// The dialog's window at the scales screens commonly run at (100, 125, 150 and 200 %), laid out as
// a move to such a screen lays it out: its controls side by side inside the client area, every
// label wide enough for its text in the window's font, the logo scaled whole, and no drift back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontends/win32/win32_dialog_layout.h"
#include "frontends/win32/win32_dialog_window.h"
#include "link/link_state.h"
#include "platform/win32/win32_window_system.h"
#include "sim/sim_bus.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::frontends {
namespace {

using platform::Control;
using platform::ControlKind;

// The pointer refers into the dialog's own control table, so a Placed must not outlive the dialog.
struct Placed {
  const Control* control;
  RECT rect;  // in the dialog's client area
};

std::string Name(const Control& control) {
  return std::to_string(control.Id()) + " \"" + control.Spec().text + "\"";
}

// What the template itself puts beyond the dialog's edges, where no one sees it.
bool BeyondTheTemplate(const Control& control) {
  const platform::Rect& given = control.Spec().rect;
  // Only a rectangle given in dialog units can be compared with the template's size in those
  // units; a control placed in other units is never exempt and has to lie inside the client area.
  return control.Spec().inDialogUnits && (given.x + given.width > ui::kDialogWidthDu ||
                                          given.y + given.height > ui::kDialogHeightDu);
}

// The parameter is the DPI to test. The window opens at whatever DPI the system gives it, and
// ChangeDpi then takes it to the parameter, so each test starts from a real transition unless the
// two are equal.
class Win32DialogLayoutTest : public ::testing::TestWithParam<UINT> {
 protected:
  Win32DialogLayoutTest() {
    dialog_ = std::make_unique<ui::CFirmlinkDlg>(*link_, bus_, windowSystem_, "firmlink");
    window_ = std::make_unique<Win32DialogWindow>(*dialog_, windowSystem_);
  }
  // The bus is declared first and so destroyed last. Clearing its listener here keeps it from
  // calling into the dialog or the window while they are being destroyed.
  ~Win32DialogLayoutTest() override { bus_.SetChangeListener({}); }

  void SetUp() override {
    ASSERT_NE(window_->Window(), nullptr);
    dialog_->OnInitDialog();
    dpi_ = WindowDpi(window_->Window());
  }

  // As the system announces it: the new DPI and the window's rectangle scaled to it.
  void ChangeDpi(UINT dpi) {
    // With no difference there is no transition to announce, and the window is already laid out
    // for this DPI.
    if (dpi == dpi_) return;
    RECT now{};
    GetWindowRect(window_->Window(), &now);
    const auto scale = [&](LONG length) {
      // MulDiv rounds to the nearest pixel: a width of 501 going from 96 to 120 DPI is 626.25 and
      // becomes 626.
      return MulDiv(length, static_cast<int>(dpi), static_cast<int>(dpi_));
    };
    RECT suggested{now.left, now.top, now.left + scale(now.right - now.left),
                   now.top + scale(now.bottom - now.top)};
    // SendMessage returns only after the window has handled the message, so the local rectangle
    // stays valid throughout and callers can measure the new layout at once.
    SendMessageA(window_->Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    dpi_ = dpi;
  }

  std::vector<Placed> AllControls() {
    std::vector<Placed> placed;
    for (const Control& control : dialog_->Controls().Controls()) {
      HWND shown = window_->WindowOf(control);
      RECT rect{};
      GetWindowRect(shown, &rect);
      // A RECT is passed as its two corner points, turned from screen into client coordinates, so
      // positions don't depend on where the window stands.
      MapWindowPoints(nullptr, window_->Window(), reinterpret_cast<POINT*>(&rect), 2);
      placed.push_back({&control, rect});
    }
    return placed;
  }

  std::vector<Placed> VisibleControls() {
    std::vector<Placed> visible;
    for (const Placed& placed : AllControls()) {
      // The control's own style bit is read because IsWindowVisible would also demand that the
      // parent be visible.
      const auto style = GetWindowLongA(window_->WindowOf(*placed.control), GWL_STYLE);
      if ((static_cast<DWORD>(style) & platform::WS_VISIBLE) != 0) visible.push_back(placed);
    }
    return visible;
  }

  sim::SimBus bus_;
  std::unique_ptr<LinkState> link_ = std::make_unique<LinkState>();
  platform::Win32WindowSystem windowSystem_;
  std::unique_ptr<ui::CFirmlinkDlg> dialog_;
  std::unique_ptr<Win32DialogWindow> window_;
  UINT dpi_ = 0;
};

TEST_P(Win32DialogLayoutTest, VisibleControlsLieSideBySideInsideTheClientArea) {
  ChangeDpi(GetParam());
  RECT client{};
  GetClientRect(window_->Window(), &client);
  const std::vector<Placed> visible = VisibleControls();
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const Placed& one = visible[i];
    SCOPED_TRACE(Name(*one.control));
    if (!BeyondTheTemplate(*one.control)) {
      RECT inside{};
      // The intersection equals the control's rectangle only if nothing sticks out: a right edge
      // at 510 in a client area 500 wide would come back as 500.
      IntersectRect(&inside, &one.rect, &client);
      EXPECT_TRUE(EqualRect(&inside, &one.rect))
          << "at " << one.rect.left << "," << one.rect.top << "-" << one.rect.right << ","
          << one.rect.bottom << " in a client area of " << client.right << "x" << client.bottom;
    }
    // Starting at i + 1 compares each pair once and no control with itself. Rectangles that merely
    // share an edge don't intersect.
    for (std::size_t j = i + 1; j < visible.size(); ++j) {
      RECT both{};
      EXPECT_FALSE(IntersectRect(&both, &one.rect, &visible[j].rect))
          << "overlaps " << Name(*visible[j].control);
    }
  }
}

TEST_P(Win32DialogLayoutTest, EveryLabelHasRoomForItsTextInTheWindowsFontAtItsDpi) {
  ChangeDpi(GetParam());
  HDC screen = GetDC(nullptr);
  for (const Placed& placed : AllControls()) {
    const Control& control = *placed.control;
    if (control.Kind() != ControlKind::kStatic || control.Spec().text.empty()) continue;
    SCOPED_TRACE(Name(control));
    HWND shown = window_->WindowOf(control);
    auto* font = reinterpret_cast<HFONT>(SendMessageA(shown, WM_GETFONT, 0, 0));
    LOGFONTA described{};
    ASSERT_NE(GetObjectA(font, sizeof described, &described), 0);
    // A negative lfHeight is the character height in pixels, points times DPI over 72; 9 points at
    // 144 DPI would give -18.
    EXPECT_EQ(described.lfHeight, -MulDiv(ui::kDialogFontPoints, static_cast<int>(GetParam()), 72));

    HGDIOBJ old = SelectObject(screen, font);
    RECT needed{};
    const std::string text = control.Spec().text;
    // DT_CALCRECT draws nothing and only extends the rectangle, which starts at 0,0, so its right
    // and bottom are the text's width and height.
    DrawTextA(screen, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    SelectObject(screen, old);
    RECT room{};
    GetClientRect(shown, &room);
    EXPECT_LE(needed.right, room.right) << "in " << described.lfFaceName;
    EXPECT_LE(needed.bottom, room.bottom) << "in " << described.lfFaceName;
  }
  ReleaseDC(nullptr, screen);
}

TEST_P(Win32DialogLayoutTest, LogoIsScaledWholeWithItsProportions) {
  ChangeDpi(GetParam());
  HWND logo = window_->WindowOf(*dialog_->Controls().Item(ui::IDC_LOGO));
  auto* bitmap = reinterpret_cast<HBITMAP>(SendMessageA(logo, STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP size{};
  ASSERT_NE(GetObjectA(bitmap, sizeof size, &size), 0);
  RECT shown{};
  GetClientRect(logo, &shown);
  // neither cut off nor beside empty space
  EXPECT_EQ(size.bmWidth, shown.right);
  EXPECT_EQ(size.bmHeight, shown.bottom);
  // the drawing's 148 × 112, within a pixel's rounding
  EXPECT_LE(std::abs(size.bmWidth * 112 - size.bmHeight * 148), 148);
  // At 96 DPI the drawing may keep its own width of 148 pixels; only larger scales must enlarge
  // it.
  if (GetParam() > 96) {
    EXPECT_GT(size.bmWidth, 148);
  }
}

INSTANTIATE_TEST_SUITE_P(CommonScales, Win32DialogLayoutTest,
                         ::testing::Values(96U, 120U, 144U, 192U),
                         [](const testing::TestParamInfo<UINT>& dpi) {
                           return std::to_string(dpi.param) + "dpi";
                         });

// This runs once without a parameter, so it must not call GetParam.
TEST_F(Win32DialogLayoutTest, BackAtTheFirstDpiEveryControlIsWhereItWas) {
  RECT client{};
  GetClientRect(window_->Window(), &client);
  const std::vector<Placed> before = AllControls();
  const UINT first = dpi_;
  // The other DPI must differ from the first, or ChangeDpi would return without doing anything.
  ChangeDpi(first == 192 ? 120 : 192);
  RECT grown{};
  GetClientRect(window_->Window(), &grown);
  // Shows that the layout really changed in between; otherwise the comparisons below would prove
  // nothing.
  EXPECT_NE(grown.right, client.right);
  ChangeDpi(first);

  RECT back{};
  GetClientRect(window_->Window(), &back);
  EXPECT_TRUE(EqualRect(&back, &client));
  const std::vector<Placed> after = AllControls();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(Name(*after[i].control));
    EXPECT_TRUE(EqualRect(&after[i].rect, &before[i].rect));
  }
}

}  // namespace
}  // namespace firmlink::frontends
