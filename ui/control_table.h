// The dialog's layout as data: template 102's controls and the five controls that initialisation
// creates, with ids, kinds, texts, positions, sizes and styles, for any front end to lay out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/control.h"

namespace firmlink::ui {

inline constexpr std::string_view kDialogCaption = "Norvane Upgrade Utility (v1.1.13)";
inline constexpr int kDialogWidthDu = 592;
inline constexpr int kDialogHeightDu = 196;
inline constexpr std::string_view kDialogFont = "MS Sans Serif";
inline constexpr int kDialogFontPoints = 8;
inline constexpr std::uint32_t kDialogStyle = 0x90CB00C0;
inline constexpr std::uint32_t kDialogExStyle = 0x00050000;
inline constexpr int kIconResource = 128;
inline constexpr int kLogoResource = 191;

// Control ids.
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDC_DEVICE_STATUS = 1072;
inline constexpr int IDC_SERIAL_NUMBER = 1070;
inline constexpr int IDC_DEVICE_VERSION = 1073;
inline constexpr int IDC_IMAGE_VERSION = 1071;
inline constexpr int IDC_BROWSE = 1019;
inline constexpr int IDC_UPGRADE = 1020;
inline constexpr int IDC_CANCEL_UPGRADE = 1021;
inline constexpr int IDC_LAST_STATUS_LABEL = 1131;
inline constexpr int IDC_UNUSED_EDIT = 1132;
inline constexpr int IDC_LOGO = 1130;
inline constexpr int IDC_DEVICE_PATH_LIST = 1013;
inline constexpr int IDC_DEVICE_NAME_COMBO = 1002;
inline constexpr int IDC_UNUSED_GROUP = 1007;
inline constexpr int IDC_PATH_EDIT = 1;
inline constexpr int IDC_SHARED_EDIT = 5458;
inline constexpr int IDC_PROGRESS = 22;

// The greyed notice line under the logo.
inline constexpr std::string_view kNoticeText = "Firmlink - keep the cable in";

// In template order, which is also the tab order. Rectangles in dialog units.
extern const std::array<platform::ControlSpec, 19> kTemplateControls;

// The created controls, in creation order. Rectangles in pixels of the client area.
enum class Created : std::uint8_t {
  kPathEdit,
  kPercentEdit,
  kMessageEdit,
  kProgressBar,
  kLastStatusEdit
};
extern const std::array<platform::ControlSpec, 5> kCreatedControls;

}  // namespace firmlink::ui
