/*
 * Builds one sentence from the link's serial number and version texts, leaving the link unchanged.
 */
#include "upgrade/last_status.h"

namespace firmlink {

std::string LastStatusSentence(const LinkState& link, bool succeeded) {
  // Any IsDowngrade value other than 1 reads as upgraded.
  const std::string verb = link.IsDowngrade == 1 ? "downgraded" : "upgraded";
  return std::string("Device \"") + link.DeviceSerial.data() +
         (succeeded ? "\" was successfully " : "\" was failed to ") + verb + " from version \"" +
         link.DeviceVersion.data() + "\" to \"" + link.ImageVersion.data() + "\".";
}

}  // namespace firmlink
