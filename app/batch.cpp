// Batch mode's steps, each run on the window thread once the dialog is idle.
#include "app/batch.h"

#include <algorithm>
#include <filesystem>

#include "app/exit_status.h"
#include "app/text_encoding.h"

namespace firmlink::app {
namespace {

std::size_t OkBeeps(const platform::HeadlessWindowSystem& window) {
  const auto beeps = window.Beeps();
  return static_cast<std::size_t>(std::count(beeps.begin(), beeps.end(), platform::BeepKind::kOk));
}

}  // namespace

int RunBatch(DialogDriver& driver, const BatchRequest& request, std::ostream& err) {
  platform::HeadlessWindowSystem& window = driver.Window();
  if (request.image) {
    // the file dialog answers with a full path
    driver.WhenIdle([&window, path = std::filesystem::absolute(*request.image).string()](
                        ui::CFirmlinkDlg& dialog) {
      window.QueueFileDialogAnswer(path);
      ClickIfEnabled(dialog, ui::IDC_BROWSE);
    });
  }
  if (!request.upgrade) return kExitOk;

  // written on the window thread; read once the loop has ended
  int status = kExitFailed;
  std::string message;
  driver.WhenIdle([&](ui::CFirmlinkDlg& dialog) {
    if (!dialog.Controls().Item(ui::IDC_UPGRADE)->Enabled()) {
      status = kExitNotEnabled;
      message = dialog.Created(ui::Created::kMessageEdit).Text();
      return;
    }
    // the success beep is the only OK beep there is
    const std::size_t before = OkBeeps(window);
    dialog.Route(platform::Message::Command(ui::IDC_UPGRADE));
    status = OkBeeps(window) > before ? kExitOk : kExitFailed;
  });
  driver.WhenIdle(PressCloseBox);
  driver.Settle();
  if (status == kExitNotEnabled) err << BytesAsUtf8(message) << std::endl;
  return status;
}

}  // namespace firmlink::app
