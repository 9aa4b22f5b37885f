/*
 * Holds the dialog's controls as two constant tables, which the dialog adds row by row to its
 * controls model. The template rows go in while the dialog is constructed, the created rows during
 * initialisation. Du and Px build the rows, so both tables share one record type although they
 * measure in different units.
 */
#include "ui/control_table.h"

namespace firmlink::ui {

using platform::ControlKind;
using platform::ControlSpec;

namespace {
ControlSpec Du(int id, ControlKind kind, const char* text, int x, int y, int w, int h,
               std::uint32_t style, std::uint32_t exStyle = 0) {
  // The true marks the rectangle as dialog units; Px passes false for pixels.
  return {id, kind, text, {x, y, w, h}, true, style, exStyle};
}
// Created controls are given as left, top, right, bottom pixels.
ControlSpec Px(int id, ControlKind kind, int left, int top, int right, int bottom,
               std::uint32_t style) {
  // Edges become a position and a size: 150, 75, 850, 130 is stored as x 150, y 75, width 700,
  // height 55.
  return {id, kind, "", {left, top, right - left, bottom - top}, false, style, 0};
}
}  // namespace

// The dialog looks up several of these rows by id, so those ids must keep their rows; the
// IDC_STATIC rows all share -1.
const std::array<ControlSpec, 19> kTemplateControls = {
    Du(IDC_STATIC, ControlKind::kStatic, "Device Status", 25, 8, 53, 8, 0x50020000),
    Du(IDC_DEVICE_STATUS, ControlKind::kEdit, "", 100, 6, 114, 14, 0x50810881),
    Du(IDC_STATIC, ControlKind::kStatic, "Device Serial Number", 226, 8, 72, 8, 0x50020000),
    Du(IDC_SERIAL_NUMBER, ControlKind::kEdit, "", 301, 6, 82, 14, 0x50810881),
    Du(IDC_STATIC, ControlKind::kStatic, "Device Software Version", 409, 8, 86, 8, 0x50020000),
    Du(IDC_DEVICE_VERSION, ControlKind::kEdit, "", 495, 5, 72, 14, 0x50810881),
    Du(IDC_STATIC, ControlKind::kStatic, "Software Version of File", 410, 27, 85, 8, 0x50020000),
    Du(IDC_IMAGE_VERSION, ControlKind::kEdit, "", 495, 24, 71, 14, 0x50810881),
    Du(IDC_BROWSE, ControlKind::kButton, "&Browse File", 23, 46, 50, 15, 0x50014000),
    Du(IDC_UPGRADE, ControlKind::kButton, "&Upgrade", 23, 89, 50, 14, 0x50010000),
    Du(IDC_CANCEL_UPGRADE, ControlKind::kButton, "&Cancel", 100, 110, 50, 14, 0x58010000),
    Du(IDC_STATIC, ControlKind::kStatic, "Message            :", 26, 132, 59, 14, 0x50020000),
    Du(IDC_LAST_STATUS_LABEL, ControlKind::kStatic, "Last Status        :", 24, 169, 57, 14,
       0x50020001),
    Du(IDC_UNUSED_EDIT, ControlKind::kEdit, "", 265, 179, 50, 12, 0x40810804),
    Du(IDC_STATIC, ControlKind::kStatic, kNoticeText.data(), 469, 179, 111, 8, 0x5802000C),
    Du(IDC_LOGO, ControlKind::kPicture, "", 477, 105, 99, 69, 0x5000080E, 0x00000020),
    Du(IDC_DEVICE_PATH_LIST, ControlKind::kListBox, "", 33, 200, 403, 76, 0x40A10103),
    Du(IDC_DEVICE_NAME_COMBO, ControlKind::kComboBox, "", 138, 179, 119, 12, 0x40210901),
    Du(IDC_UNUSED_GROUP, ControlKind::kGroupBox, "", 100, 350, 8, 9, 0x50000007),
};

// Row order must match the Created enum, because the dialog stores and fetches these controls by
// index. Three edits share id 5458, so the id cannot tell them apart: kMessageEdit is 2, the row
// at 150, 215.
const std::array<ControlSpec, 5> kCreatedControls = {
    Px(IDC_PATH_EDIT, ControlKind::kEdit, 150, 75, 850, 130, 0x502104DC),
    Px(IDC_SHARED_EDIT, ControlKind::kEdit, 810, 145, 860, 170, 0x50000800),
    Px(IDC_SHARED_EDIT, ControlKind::kEdit, 150, 215, 700, 268, 0x50010804),
    Px(IDC_PROGRESS, ControlKind::kProgressBar, 150, 145, 800, 170, 0x50000001),
    Px(IDC_SHARED_EDIT, ControlKind::kEdit, 150, 275, 700, 315, 0x50010804),
};

}  // namespace firmlink::ui
