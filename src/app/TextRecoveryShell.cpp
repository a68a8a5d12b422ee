/*
 * AppServices gets only a raw pointer while the caller receives shared ownership. The command
 * looks the instance up on each call and does nothing without one.
 */
#include "app/TextRecoveryShell.h"

#include "app/AppServices.h"
#include "text/recovery/ui/TextRecovery.h"

namespace TextRecoveryShell {

std::shared_ptr<TextRecovery> Install() {
  auto service = TextRecovery::Install();
  AppServices::SetTextRecovery(service.get());
  AppServices::SetCommand(QStringLiteral("WindowRecoverText"), [] {
    if (TextRecovery* recovery = TextRecovery::Instance()) recovery->ShowRecovery();
  });
  return service;
}

}  // namespace TextRecoveryShell
