// Reading a dry run's verdict from the dialog and the link's record of the last check.
#include "frontends/common/check_verdict.h"

#include "image/version_compare.h"
#include "link/link_state.h"
#include "link/protocol.h"
#include "upgrade/upgrade.h"

namespace firmlink::frontends {

CheckVerdict ReadCheckVerdict(ui::CFirmlinkDlg& dialog, const std::string& imagePath) {
  const LinkState& link = dialog.Link();
  CheckVerdict verdict;
  verdict.message = dialog.Created(ui::Created::kMessageEdit).Text();
  verdict.upgradeEnabled = dialog.Controls().Item(ui::IDC_UPGRADE)->Enabled();
  // an enabled button is not yet an upgrade: the handler's first gates may still refuse it
  if (const auto refusal = RefusalBeforeImage(link); refusal && verdict.upgradeEnabled) {
    verdict.message = std::string(*refusal);
    verdict.upgradeEnabled = false;
  }
  // a Browse that was not enabled leaves the search's check, of another file, as the last one
  if (link.LastCheckAnswered == 1 && link.ImagePath == imagePath) {
    verdict.verdictByte = link.LastCheckVerdict;
    verdict.relationByte = link.LastCheckRelation;
    verdict.older = CompareVersions(link.DeviceVersion.data(), link.ImageVersion.data()) ==
                    static_cast<std::int8_t>(VERSION_OLDER);
  }
  return verdict;
}

}  // namespace firmlink::frontends
